/*
 * Writes audio into a looping play buffer and keeps the play cursor a suitable distance behind it.
 * A timestamp becomes a ring offset, PlacePacket measures and corrects the cursor's distance to
 * it, and WriteRing copies the samples. Speech leaves a fade tail that a directly following pause
 * packet mixes in. PlayoutState ties these steps together: its resync flag, set at the start and
 * by each pause, makes the next audio packet place the cursor afresh.
 */
#include "media/playback_ring.h"

#include <atomic>
#include <cstring>

#include "media/sound_devices.h"
#include "platform/audio/sound_result.h"

namespace zolu {
namespace {
// Shared by the playout threads of all calls and the level meter; it guards no other data, so
// relaxed ordering is enough.
std::atomic<int> g_outputPeak{0};
}

int WriteRing(PlayBuffer* ring, uint32_t offset, const void* data, uint32_t bytes) {
  if (!ring || !data || bytes == 0) return -1;
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  int r = kDsErrBufferLost;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // A range that runs past the end comes back in two pieces: 32000 bytes at offset 60000 are
    // 4000 at the end and 28000 at the start.
    r = ring->Lock(offset % ring->Size(), bytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (r != kDsErrBufferLost) break;
    int restored = ring->Restore();
    if (restored != kDsOk) {
      SoundErrorBox(restored, "dsSecondary->Restore");
      // A failed restore uses up one of the four attempts.
      continue;
    }
    int played = ring->Play(kPlayLooping);
    if (played != kDsOk) SoundErrorBox(played, "Restore dsSecondary->Play");
  }
  if (r != kDsOk) return -1;
  std::memcpy(first, data, firstBytes);
  if (second && secondBytes) std::memcpy(second, static_cast<const uint8_t*>(data) + firstBytes, secondBytes);
  int u = ring->Unlock(first, firstBytes, second, secondBytes);
  if (u != kDsOk) SoundErrorBox(u, "dsSecondary->Unlock");
  return static_cast<int>(firstBytes + secondBytes);
}

// Two bytes per sample, doubled in 64 bits because a large timestamp would overflow 32. Timestamp
// 40000 gives 80000, hence offset 16000.
uint32_t RingOffset(uint32_t timestamp) {
  return static_cast<uint32_t>(2ull * timestamp % kPlaybackRingBytes);
}

// The ring size is added first so the unsigned difference cannot go below zero: w 1000 and p 63000
// give 2000. A cursor just past w shows as nearly 64000. The same sum also serves to step back p
// bytes from w.
uint32_t RingDistance(uint32_t w, uint32_t p) {
  return (w + kPlaybackRingBytes - p % kPlaybackRingBytes) % kPlaybackRingBytes;
}

bool SequenceAccepted(uint16_t sequence, uint16_t lastRecvSeq) { return sequence > lastRecvSeq || sequence < 21; }

// A last number of 0 means none yet. The 16-bit arithmetic survives the wrap: 1 after 65534 counts
// two lost. The caller must pass newer numbers only, as a repeated one would add 65535.
void CountLostPackets(uint16_t sequence, uint16_t* lastRecvSeq, uint32_t* lostPackets) {
  if (*lastRecvSeq != 0 && sequence != static_cast<uint16_t>(*lastRecvSeq + 1))
    *lostPackets += static_cast<uint16_t>(sequence - *lastRecvSeq - 1);
  *lastRecvSeq = sequence;
}

// Setting 100 gives k = 50, gain 1.5 and -3333. Settings above 201 are treated like 0, the
// quietest.
int PlayoutVolume(uint32_t setting) {
  int k = setting > 201 ? 100 : 100 - static_cast<int>(setting / 2);
  double gain = 1.0 + 0.000004 * k * k * k;
  return static_cast<int>(10000.0 / gain - 10000.0);
}

void InitPlayoutState(PlayoutState* state, bool adaptive) {
  std::memset(state, 0, sizeof *state);
  state->resync = 1;
  state->adaptive = adaptive ? 1 : 0;
  state->target = adaptive ? kAdaptiveStart : kPlayoutTarget;
  // No 32-bit setting equals -1, so the first packet placed applies the volume.
  state->appliedVolume = -1;
  state->stats.targetBytes = state->target;
}

namespace {

// The cursor moves from distance `from` to `to` behind w.
void MoveCursor(PlayBuffer* ring, uint32_t w, int64_t from, int64_t to) {
  // Moving back would play again what was heard already: silence instead.
  static const int16_t kQuiet[kAdaptiveCeiling / 2] = {};
  // Going from 500 to 800 silences the 300 bytes just behind the old cursor place. A negative
  // distance counts as 0, so the silence then reaches up to w.
  int64_t heard = from > 0 ? from : 0;
  if (to > heard)
    WriteRing(ring, RingDistance(w, static_cast<uint32_t>(to)), kQuiet, static_cast<uint32_t>(to - heard));
  int r = ring->SetCurrentPosition(RingDistance(w, static_cast<uint32_t>(to)));
  if (r != kDsOk) SoundErrorBox(r, "dsSecondary->SetCurrentPosition");
}

uint32_t FollowPacket(PlayoutState* state, PlayBuffer* ring, uint32_t w, uint32_t d, uint32_t lead,
                      const int16_t* decoded, int count) {
  // More than half the ring means the cursor has passed w: 63800 becomes -200, a packet 200 bytes
  // late.
  int64_t signedDistance = d > kPlaybackRingBytes / 2 ? static_cast<int64_t>(d) - kPlaybackRingBytes : d;
  int64_t to = FollowNetwork(&state->follow, signedDistance, lead, decoded, count, state->resync != 0, &state->stats);
  if (to != signedDistance) MoveCursor(ring, w, signedDistance, to);
  return to > 0 ? static_cast<uint32_t>(to) : 0;
}

}  // namespace

uint32_t PlacePacket(PlayoutState* state, PlayBuffer* ring, uint32_t w, uint32_t volumeSetting,
                     int* playoutVolume, const int16_t* decoded, int count) {
  uint32_t p = 0, ahead = 0;
  int r = ring->GetCurrentPosition(&p, &ahead);
  if (r != kDsOk) SoundErrorBox(r, "dsSecondary->GetCurrentPosition");
  uint32_t d = RingDistance(w, p);
  uint32_t lead = RingDistance(ahead, p);
  ++state->stats.packets;
  if (state->appliedVolume != static_cast<int64_t>(volumeSetting)) {
    state->appliedVolume = volumeSetting;
    int volume = PlayoutVolume(volumeSetting);
    if (playoutVolume) *playoutVolume = volume;
    ring->SetVolume(volume);
  }
  if (state->adaptive) {
    // A key pressed in a pause: the audio after it takes the placement due.
    int due = decoded ? 0 : state->resync;
    d = FollowPacket(state, ring, w, d, lead, decoded, count);
    state->target = state->stats.targetBytes;
    // Written after FollowPacket, which still reads the old flag.
    state->resync = due;
  } else {
    // Late means that the mixer has already taken the start of the packet or the cursor has passed
    // it.
    if (decoded && (d < lead || d > kPlaybackRingBytes / 2)) ++state->stats.late;
    if (state->resync || d > kResyncAbove || d < kResyncBelow) {
      if (!state->resync) ++state->stats.resyncs;
      r = ring->SetCurrentPosition(RingDistance(w, state->target));
      if (r != kDsOk) SoundErrorBox(r, "dsSecondary->SetCurrentPosition");
      d = state->target;
    }
    state->resync = 0;
  }
  // Pause packets are not placed; the playout thread times their wake-up from this stored
  // distance.
  state->distance = d;
  state->stats.distanceBytes = d;
  return d;
}

void KeepFadeTail(PlayoutState* state, const int16_t* decoded, int count, uint16_t sequence) {
  if (count < kFadeTailSamples) {
    std::memset(state->fadeTail, 0, sizeof state->fadeTail);
    state->fadeSequence = 0;
    return;
  }
  const int16_t* last = decoded + count - kFadeTailSamples;
  for (int i = 0; i < kFadeTailSamples; ++i) {
    // Falls from 1 at the first of the 40 samples to 0 at the last.
    float factor = 1.0f - static_cast<float>(i) / 39.0f;
    state->fadeTail[i] = static_cast<int16_t>(static_cast<float>(last[i]) * factor);
  }
  state->fadeSequence = sequence;
}

uint32_t FadeIntoPause(PlayoutState* state, int16_t* buffer, uint16_t sequence, uint32_t w) {
  // Only the packet directly after the speech may use the tail; the cast lets 0 follow 65535.
  if (state->fadeSequence != 0 && state->fadeSequence == static_cast<uint16_t>(sequence - 1)) {
    for (int i = 0; i < kFadeTailSamples; ++i) {
      int v = buffer[i] + state->fadeTail[i];
      buffer[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    // Back 80 bytes, so the faded copy replaces the last 40 samples of speech already in the ring.
    w = RingDistance(w, 2 * kFadeTailSamples);
  }
  std::memset(state->fadeTail, 0, sizeof state->fadeTail);
  state->fadeSequence = 0;
  state->resync = 1;
  return w;
}

void RaiseOutputPeak(const int16_t* samples, int count) {
  int peak = 0;
  for (int i = 0; i < count; ++i) {
    int v = samples[i] < 0 ? -samples[i] : samples[i];
    if (v > peak) peak = v;
  }
  int seen = g_outputPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another call has stored a peak at least
  // as high.
  while (peak > seen && !g_outputPeak.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
  }
}

// Reading and clearing in one step loses no peak raised in between.
int TakeOutputPeak() { return g_outputPeak.exchange(0, std::memory_order_relaxed); }

}  // namespace zolu
