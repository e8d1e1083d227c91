/*
 * Drives the play buffer and the mixing output directly, with no sound device: the tests call
 * MixInto or Render themselves and so decide exactly how many samples have passed. A test locks a
 * buffer, writes 16-bit samples through the returned pointers, unlocks it, starts it with Play and
 * then looks at the mixed samples, the cursor or the status bits. Buffers made by a SoundOutput
 * are summed by its Render, while those built on the stack are mixed one at a time into a 32-bit
 * accumulator. Buffer sizes, offsets and cursors count bytes, but MixInto and Render count
 * samples, hence the factors of two.
 */
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "platform/audio/play_buffer.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/sound_result.h"
#include "support/tone_fit.h"

namespace zolu {
namespace {

TEST(SoundErrorName, KnownCodesAndUnknown) {
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0x80004005u, "DSERR_GENERIC"},        {0x80040110u, "DSERR_NOAGGREGATION"},
      {0x8007000Eu, "DSERR_OUTOFMEMORY"},    {0x80070057u, "DSERR_INVALIDPARAM"},
      {0x8878000Au, "DSERR_ALLOCATED"},      {0x8878001Eu, "DSERR_CONTROLUNAVAIL"},
      {0x88780032u, "DSERR_INVALIDCALL"},    {0x88780046u, "DSERR_PRIOLEVELNEEDED"},
      {0x88780064u, "DSERR_BADFORMAT"},      {0x88780078u, "DSERR_NODRIVER"},
      {0x88780082u, "DSERR_ALREADYINITIALIZED"}, {0x88780096u, "DSERR_BUFFERLOST"},
      {0x887800A0u, "DSERR_OTHERAPPHASPRIO"}, {0x887800AAu, "DSERR_UNINITIALIZED"},
      {0x88780001u, "Unknown HRESULT"},      {0u, "Unknown HRESULT"},
  };
  // The codes have their top bit set and do not fit a signed 32-bit literal, so the table holds
  // them unsigned and the cast makes them the negative values the function takes.
  for (const Case& c : cases) EXPECT_STREQ(SoundErrorName(static_cast<int32_t>(c.code)), c.name) << std::hex << c.code;
}

TEST(PlayBuffer, LockWrapsIntoTwoPieces) {
  PlayBuffer b(64000, 44100);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  // 63000 + 2000 passes the end at 64000, so 1000 bytes lie before the end and 1000 continue from
  // the start.
  ASSERT_EQ(b.Lock(63000, 2000, &p1, &n1, &p2, &n2, 0), kDsOk);
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 1000u);
  EXPECT_NE(p2, nullptr);
  // The second piece begins at offset 0, so the distance between the pointers is the lock offset
  // itself. This shows that both point into the same memory.
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 63000);
  // A second lock before the unlock is refused rather than deadlocking.
  void* q;
  uint32_t m;
  EXPECT_EQ(b.Lock(0, 10, &q, &m, nullptr, nullptr, 0), kDsErrInvalidCall);
  EXPECT_EQ(b.Unlock(p1, n1, p2, n2), kDsOk);

  // This lock succeeds only because the Unlock above gave the first one back. 100 + 200 stays
  // inside the buffer, so there is no second piece and its pointer must be null.
  ASSERT_EQ(b.Lock(100, 200, &p1, &n1, &p2, &n2, 0), kDsOk);
  EXPECT_EQ(n1, 200u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  b.Unlock(p1, n1, p2, n2);
  // An offset equal to the size is already out of range and is not taken as 0; a length of more
  // than the whole buffer is refused too.
  EXPECT_EQ(b.Lock(64000, 2, &p1, &n1, &p2, &n2, 0), kDsErrInvalidParam);
  EXPECT_EQ(b.Lock(0, 64002, &p1, &n1, &p2, &n2, 0), kDsErrInvalidParam);
}

TEST(PlayBuffer, LostBufferRefusesLockUntilRestored) {
  PlayBuffer b(1000, 8000);
  b.Play(kPlayLooping);
  b.MarkLost();
  uint32_t status = 0;
  b.GetStatus(&status);
  // Both bits are masked out together: losing the buffer must also end the playing state, not just
  // add the lost bit.
  EXPECT_EQ(status & (kStatusPlaying | kStatusBufferLost), kStatusBufferLost);
  void* p1;
  uint32_t n1;
  EXPECT_EQ(b.Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), kDsErrBufferLost);
  EXPECT_EQ(b.Play(kPlayLooping), kDsErrBufferLost);
  EXPECT_EQ(b.Restore(), kDsOk);
  // The lock refused above must not have left the buffer locked, or this one would fail as a
  // second lock.
  ASSERT_EQ(b.Lock(0, 10, &p1, &n1, nullptr, nullptr, 0), kDsOk);
  b.Unlock(p1, n1, nullptr, 0);
}

// Writes one value into every sample, so that a test can predict the mixed result without knowing
// the cursor position. It locks and unlocks by itself, so the caller must not hold a lock on the
// buffer.
void FillConstant(PlayBuffer& b, int16_t value) {
  void* p1;
  void* p2;
  uint32_t n1, n2;
  // The offset and length of 0 stand for nothing here: the flag asks for the whole buffer.
  // Starting at the beginning it cannot wrap, so filling the first piece is enough.
  ASSERT_EQ(b.Lock(0, 0, &p1, &n1, &p2, &n2, kLockEntireBuffer), kDsOk);
  int16_t* s = static_cast<int16_t*>(p1);
  for (uint32_t i = 0; i < n1 / 2; ++i) s[i] = value;
  b.Unlock(p1, n1, p2, n2);
}

// The factor is 10 to the power of volume / 2000: -600 gives 10^-0.3 = 0.5012, so a sample of
// 10000 comes out near 5012.
TEST(PlayBuffer, VolumeInHundredthsOfDecibel) {
  struct Case {
    int volume;
    double factor;
  } cases[] = {{0, 1.0}, {-600, 0.5012}, {-2000, 0.1}, {-4000, 0.01}, {-10000, 0.0}};
  for (const Case& c : cases) {
    PlayBuffer b(1600, 8000);
    FillConstant(b, 10000);
    ASSERT_EQ(b.SetVolume(c.volume), kDsOk);
    b.Play(kPlayLooping);
    int32_t acc[100] = {};
    b.MixInto(acc, 100, 8000);
    EXPECT_NEAR(acc[50], 10000 * c.factor, 1.0) << c.volume;
  }
  PlayBuffer b(1600, 8000);
  // The range is -10000 to 0. Amplification is refused, as is one step below the minimum.
  EXPECT_EQ(b.SetVolume(1), kDsErrInvalidParam);
  EXPECT_EQ(b.SetVolume(-10001), kDsErrInvalidParam);
}

TEST(PlayBuffer, CursorAdvancesAtBufferFrequencyAndLoops) {
  PlayBuffer b(1600, 44100);  // 800 samples
  // This overrides the rate given to the constructor. At 44100 Hz the 4410 samples below would
  // move the cursor by 4410 buffer samples and leave it at 410, not back at 0.
  ASSERT_EQ(b.SetFrequency(8000), kDsOk);
  b.Play(kPlayLooping);
  int32_t acc[4410];
  b.MixInto(acc, 4410, 44100);  // 100 ms at the device rate = 800 buffer samples
  // The start value of 1 makes sure that the 0 expected below was really written by the call.
  uint32_t play = 1, write = 0;
  b.GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);  // came round once
  // 441 samples at 44100 Hz are 10 ms, which is 80 samples at 8000 Hz or 160 bytes.
  b.MixInto(acc, 441, 44100);
  b.GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 160u);
}

TEST(PlayBuffer, PlayOnceStopsAtTheEnd) {
  PlayBuffer b(800, 8000);
  FillConstant(b, 1000);
  b.Play(0);
  int32_t acc[600] = {};
  // The buffer holds 800 / 2 = 400 samples and 600 are asked for: index 399 is the last one
  // played, and from 400 on the accumulator keeps its zeros.
  b.MixInto(acc, 600, 8000);
  EXPECT_EQ(acc[399], 1000);
  EXPECT_EQ(acc[400], 0);
  uint32_t status = 1;
  b.GetStatus(&status);
  EXPECT_EQ(status & kStatusPlaying, 0u);
}

TEST(SoundOutput, ResamplesAToneToTheDeviceRate) {
  SoundOutput out(44100);
  PlayBuffer* b = nullptr;
  ASSERT_EQ(out.CreateBuffer(16000, 44100, &b), kDsOk);
  b->SetFrequency(8000);
  void* p1;
  uint32_t n1;
  ASSERT_EQ(b->Lock(0, 16000, &p1, &n1, nullptr, nullptr, 0), kDsOk);
  int16_t* s = static_cast<int16_t*>(p1);
  // 500 Hz at 8000 Hz is 16 samples a period, so the 8000 samples hold 500 whole periods and the
  // loop has no step at its seam.
  for (int i = 0; i < 8000; ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 500 * i / 8000.0));
  b->Unlock(p1, n1, nullptr, 0);
  b->Play(kPlayLooping);
  static int16_t rendered[44100];
  out.Render(rendered, 44100);
  int crossings = 0;
  for (int i = 1; i < 44100; ++i)
    if ((rendered[i - 1] < 0) != (rendered[i] < 0)) ++crossings;
  // A sine changes sign twice a period. The margin of 4 allows for the ends of the second.
  EXPECT_NEAR(crossings, 1000, 4);  // 500 Hz for one second
  EXPECT_NEAR(test::Rms(rendered, 44100), 8000 / std::sqrt(2.0), 150);
}

struct PlaybackToneCase {
  int deviceRate;
  double hz;
};

// A call ring at 8000 Hz played at the device rate: the speech band keeps its
// level and nothing else (images of the tone around multiples of 8000 Hz)
// comes out above -60 dB. The first 50 ms are the filter starting.
TEST(SoundOutput, SpeechBandIsFlatAndImagesAreRemoved) {
  // The 16000 Hz case is the tight one: the nearest image of 3400 Hz is 8000 - 3400 = 4600 Hz,
  // which that rate can still carry, so only the filter can remove it.
  const PlaybackToneCase cases[] = {{44100, 300}, {44100, 1000}, {44100, 3000}, {44100, 3400},
                                    {48000, 300}, {48000, 3000}, {48000, 3400}, {16000, 3400}};
  constexpr double kAmplitude = 12000;
  for (const PlaybackToneCase& c : cases) {
    SoundOutput out(c.deviceRate);
    out.SetPeriod(512);
    PlayBuffer* b = nullptr;
    ASSERT_EQ(out.CreateBuffer(16000, 44100, &b), kDsOk);
    b->SetFrequency(8000);
    std::vector<int16_t> tone = test::SineTone(c.hz, 8000, 8000, kAmplitude);
    void* p1;
    uint32_t n1;
    ASSERT_EQ(b->Lock(0, 16000, &p1, &n1, nullptr, nullptr, 0), kDsOk);
    std::memcpy(p1, tone.data(), n1);
    b->Unlock(p1, n1, nullptr, 0);
    b->Play(kPlayLooping);
    std::vector<int16_t> rendered(static_cast<size_t>(c.deviceRate));
    // Rendering goes in periods of 512, so a filter that lost its state between calls would show
    // up as residual. One second is no multiple of 512: at 44100 Hz the last call asks for just 68
    // samples.
    for (size_t done = 0; done < rendered.size(); done += 512)
      out.Render(rendered.data() + done, static_cast<int>(std::min<size_t>(512, rendered.size() - done)));
    // A twentieth of the rate is the 50 ms left out, 2205 samples at 44100 Hz.
    test::ToneFit f = test::FitTone(rendered, static_cast<size_t>(c.deviceRate / 20), c.hz, c.deviceRate, kAmplitude);
    EXPECT_NEAR(f.gainDb, 0.0, 0.5) << c.deviceRate << " " << c.hz;
    EXPECT_LT(f.residualDb, -60.0) << c.deviceRate << " " << c.hz;
  }
}

TEST(SoundOutput, MixesBuffersAndClips) {
  SoundOutput out(8000);
  PlayBuffer* a = nullptr;
  PlayBuffer* b = nullptr;
  ASSERT_EQ(out.CreateBuffer(800, 8000, &a), kDsOk);
  ASSERT_EQ(out.CreateBuffer(800, 8000, &b), kDsOk);
  FillConstant(*a, 20000);
  FillConstant(*b, 1000);
  a->Play(kPlayLooping);
  b->Play(kPlayLooping);
  int16_t s[10];
  out.Render(s, 10);
  EXPECT_EQ(s[5], 21000);
  // The buffer is refilled while it plays. The sum is now 40000, which must stop at 32767 and not
  // wrap round to a negative sample.
  FillConstant(*b, 20000);
  out.Render(s, 10);
  EXPECT_EQ(s[5], 32767);
  EXPECT_TRUE(out.ReleaseBuffer(a));
  // A pointer that the output no longer holds is reported with false, so a second release does no
  // harm here.
  EXPECT_FALSE(out.ReleaseBuffer(a));
}

}  // namespace
}  // namespace zolu
