/*
 * Checks how packets of 16-bit samples are laid into a circular play buffer ahead of its moving
 * cursor. A timestamp gives the byte offset, PlacePacket moves the cursor if its distance from
 * that offset is out of bounds, and WriteRing then copies the samples in; rendering the output
 * stands for passing time. PlayoutState carries the resync flag, the applied volume and the kept
 * fade tail from call to call. The other tests need no device: they cover sequence checks, loss
 * counting, the fade into a pause, volume conversion and the background table.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "media/playback_ring.h"
#include "media/playout_background.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/sound_result.h"

namespace zolu {
namespace {

// Two bytes at an even offset cannot straddle the end of the ring, so the second region of the
// lock is passed as null.
int16_t RingSample(PlayBuffer* ring, uint32_t offset) {
  void* p1;
  uint32_t n1;
  EXPECT_EQ(ring->Lock(offset, 2, &p1, &n1, nullptr, nullptr, 0), kDsOk);
  int16_t v = *static_cast<int16_t*>(p1);
  ring->Unlock(p1, n1, nullptr, 0);
  return v;
}

class PlaybackRing : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(output.CreateBuffer(kPlaybackRingBytes, 44100, &ring), kDsOk);
    // At 8000 Hz, the output's own rate, 320 rendered frames move the cursor exactly 640 bytes,
    // one packet.
    ring->SetFrequency(8000);
    InitPlayoutState(&state, false);
  }
  SoundOutput output{8000};
  PlayBuffer* ring = nullptr;
  PlayoutState state;
  // PlacePacket writes this only when it applies a volume. Applied volumes are zero or below, so a
  // remaining 1 means it was left alone.
  int volume = 1;
};

TEST_F(PlaybackRing, TimestampsPlaceSamplesAndCursorStaysBehind) {
  ring->Play(kPlayLooping);
  int16_t packet[320];
  int16_t played[320];
  for (int i = 0; i < 3; ++i) {
    uint32_t ts = 320u * i;
    uint32_t w = RingOffset(ts);
    EXPECT_EQ(w, 640u * i);
    for (int16_t& s : packet) s = static_cast<int16_t>(100 + i);
    // The first packet lands at offset 0, so the cursor goes to 61000, 3000 bytes behind across
    // the wrap. Later packets and the cursor both advance 640 bytes, which keeps the distance.
    uint32_t d = PlacePacket(&state, ring, w, 200, &volume);
    EXPECT_EQ(d, kPlayoutTarget);
    EXPECT_EQ(WriteRing(ring, w, packet, sizeof packet), 640);
    uint32_t p = 0;
    ring->GetCurrentPosition(&p, nullptr);
    EXPECT_EQ(RingDistance(w, p), 3000u) << i;
    output.Render(played, 320);  // 40 ms pass between packets
  }
  EXPECT_EQ(RingSample(ring, 0), 100);
  EXPECT_EQ(RingSample(ring, 640), 101);
  EXPECT_EQ(RingSample(ring, 1280), 102);
  EXPECT_EQ(volume, 0);
}

TEST_F(PlaybackRing, TimestampOffsetsWrapWithTheRing) {
  EXPECT_EQ(RingOffset(32000), 0u);
  EXPECT_EQ(RingOffset(32160), 320u);
  // The doubling needs 64 bits: the result is 46590, while a product cut to 32 bits would give
  // 55294.
  EXPECT_EQ(RingOffset(0xFFFFFFFFu), static_cast<uint32_t>(2ull * 0xFFFFFFFFu % 64000));
  EXPECT_EQ(RingDistance(100, 63900), 200u);
  EXPECT_EQ(RingDistance(3000, 0), 3000u);
}

TEST_F(PlaybackRing, ResyncOnlyBeyondTheWindow) {
  struct Case {
    // Both bounds belong to the window: 640 and 9600 leave the cursor alone, one sample beyond
    // either moves it.
    uint32_t distance;
    bool resync;
  } cases[] = {{9602, true}, {9600, false}, {3000, false}, {640, false}, {638, true}, {0, true}, {20000, true}};
  for (const Case& c : cases) {
    InitPlayoutState(&state, false);
    // A set flag forces a resync at any distance, so it is cleared to let the distance alone
    // decide.
    state.resync = 0;
    state.appliedVolume = 200;
    ASSERT_EQ(ring->SetCurrentPosition(10000), kDsOk);
    uint32_t w = (10000 + c.distance) % kPlaybackRingBytes;
    uint32_t d = PlacePacket(&state, ring, w, 200, &volume);
    uint32_t p = 0;
    ring->GetCurrentPosition(&p, nullptr);
    if (c.resync) {
      EXPECT_EQ(d, 3000u) << c.distance;
      EXPECT_EQ(RingDistance(w, p), 3000u) << c.distance;
    } else {
      EXPECT_EQ(d, c.distance);
      EXPECT_EQ(p, 10000u) << c.distance;
    }
    EXPECT_EQ(state.resync, 0);
  }
}

TEST_F(PlaybackRing, JumpOfOneSecondMovesTheCursor) {
  PlacePacket(&state, ring, RingOffset(1000), 200, &volume);
  // The first packet at 2000 put the cursor at 63000. This one is at 18000, a distance of 19000,
  // so the cursor moves to 15000.
  uint32_t w = RingOffset(1000 + 8000);  // 1 s ahead: 16000 bytes
  EXPECT_EQ(PlacePacket(&state, ring, w, 200, &volume), 3000u);
  uint32_t p = 0;
  ring->GetCurrentPosition(&p, nullptr);
  EXPECT_EQ(p, (w + kPlaybackRingBytes - 3000) % kPlaybackRingBytes);
}

TEST(PlayoutSequence, DuplicatesAndOldPacketsAreRefused) {
  struct Case {
    uint16_t sequence, last;
    bool accepted;
  } cases[] = {{101, 100, true}, {100, 100, false}, {99, 100, false}, {5, 65530, true},
               {20, 65530, true}, {21, 65530, false}, {1, 0, true}, {60000, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(SequenceAccepted(c.sequence, c.last), c.accepted) << c.sequence << " after " << c.last;
}

TEST(PlayoutSequence, LossCount) {
  struct Case {
    uint16_t last, sequence;
    uint32_t lost;
  } cases[] = {{65530, 5, 10}, {100, 101, 0}, {100, 104, 3}, {0, 500, 0}, {65535, 0, 0}};
  for (const Case& c : cases) {
    uint16_t last = c.last;
    // Starting at 7 shows that losses are added to the running total.
    uint32_t lost = 7;
    CountLostPackets(c.sequence, &last, &lost);
    EXPECT_EQ(lost, 7 + c.lost) << c.sequence << " after " << c.last;
    EXPECT_EQ(last, c.sequence);
  }
}

TEST(PlayoutFade, TailOnlyRightAfterSpeech) {
  PlayoutState state;
  InitPlayoutState(&state, false);
  int16_t speech[320];
  for (int16_t& s : speech) s = 1000;
  // Only the last 40 samples differ, so the values below prove that the tail comes from the
  // packet's end.
  for (int i = 280; i < 320; ++i) speech[i] = static_cast<int16_t>(-2000);

  struct Case {
    uint16_t comfortNoise;
    bool fades;
  } cases[] = {{501, true}, {502, false}, {500, false}};
  for (const Case& c : cases) {
    // Each FadeIntoPause call uses up the tail, whether it fades or not, so every case must store
    // it again.
    KeepFadeTail(&state, speech, 320, 500);
    int16_t buffer[320];
    for (int16_t& s : buffer) s = 7;
    state.resync = 0;
    uint32_t w = FadeIntoPause(&state, buffer, c.comfortNoise, 40);
    if (c.fades) {
      // The start moves back by the 40 tail samples: 40 - 80 + 64000 = 63960.
      EXPECT_EQ(w, 63960u);  // 80 bytes back, wrapping
      EXPECT_EQ(buffer[0], 7 - 2000);
      // The tail is added to the pause with a gain falling from 1 to 0 in 39 steps, each product
      // truncated: -1948 here, -51 at index 38 and nothing at 39.
      EXPECT_EQ(buffer[1], 7 + static_cast<int16_t>(-2000.0f * (1.0f - 1.0f / 39)));
      EXPECT_EQ(buffer[38], 7 + static_cast<int16_t>(-2000.0f * (1.0f - 38.0f / 39)));
      EXPECT_EQ(buffer[39], 7);
    } else {
      EXPECT_EQ(w, 40u) << c.comfortNoise;
      EXPECT_EQ(buffer[0], 7) << c.comfortNoise;
    }
    EXPECT_EQ(buffer[40], 7);
    EXPECT_EQ(state.fadeSequence, 0);
    EXPECT_EQ(state.resync, 1);
  }

  // A packet too short for a tail clears the one before.
  KeepFadeTail(&state, speech, 320, 600);
  KeepFadeTail(&state, speech, 39, 601);
  int16_t buffer[320] = {};
  EXPECT_EQ(FadeIntoPause(&state, buffer, 602, 1000), 1000u);
  EXPECT_EQ(buffer[0], 0);
}

TEST(PlayoutVolume, SettingToHundredthsOfDecibel) {
  struct Case {
    uint32_t setting;
    // Full level is 0 and the floor is -8000, or -80 dB. Setting 201 still gives full level, but
    // 202 drops to the floor.
    int volume;
  } cases[] = {{0, -8000}, {100, -3333}, {160, -310}, {200, 0}, {201, 0}, {1, -8000}, {202, -8000}};
  for (const Case& c : cases) EXPECT_EQ(PlayoutVolume(c.setting), c.volume) << c.setting;
}

TEST_F(PlaybackRing, VolumeAppliedWhenTheSettingChanges) {
  // A fresh state has no applied volume yet, so even setting 0 counts as a change.
  PlacePacket(&state, ring, 6000, 0, &volume);
  int v = 1;
  ring->GetVolume(&v);
  EXPECT_EQ(v, -8000);
  EXPECT_EQ(volume, -8000);
  volume = 1;
  PlacePacket(&state, ring, 6640, 0, &volume);
  EXPECT_EQ(volume, 1);  // unchanged setting: not applied again
  PlacePacket(&state, ring, 7280, 200, &volume);
  ring->GetVolume(&v);
  EXPECT_EQ(v, 0);
}

TEST_F(PlaybackRing, WriteRingWrapsAndRestoresALostBuffer) {
  int16_t data[1000];
  for (int i = 0; i < 1000; ++i) data[i] = static_cast<int16_t>(i + 1);
  ring->MarkLost();
  // 1000 bytes remain before the end, so samples 1 to 500 go there and 501 to 1000 continue at
  // offset 0.
  EXPECT_EQ(WriteRing(ring, 63000, data, sizeof data), 2000);
  EXPECT_EQ(RingSample(ring, 63000), 1);
  EXPECT_EQ(RingSample(ring, 63998), 500);
  EXPECT_EQ(RingSample(ring, 0), 501);
  EXPECT_EQ(RingSample(ring, 998), 1000);
  uint32_t status = 0;
  ring->GetStatus(&status);
  // Nothing here calls Play: WriteRing itself sets the restored buffer looping again.
  EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
}

TEST(PlayoutBackgroundTable, HumWithNoise) {
  const int16_t* b = PlayoutBackground();
  EXPECT_EQ(b, PlayoutBackground());
  for (int n = 0; n < kBackgroundSamples; ++n) {
    // The hum is truncated toward zero before the noise is added, so rounding it another way would
    // break the exact difference of 5.
    int hum = static_cast<int>(std::trunc(295.0 * std::sin(n * 0.01963554335639344)));
    int noise = b[n] - hum;
    ASSERT_TRUE(noise == 5 || noise == -5) << n;
    // 23123 needs 17 shifts before its top bit reaches bit 31.
    if (n < 16) {
      ASSERT_EQ(noise, -5) << n;
    }
  }
  // The top set bit of 23123 is bit 14, and 14 + 17 = 31, so index 16, the seventeenth sample, is
  // the first with positive noise.
  EXPECT_EQ(b[16] - static_cast<int>(std::trunc(295.0 * std::sin(16 * 0.01963554335639344))), 5);
}

}  // namespace
}  // namespace zolu
