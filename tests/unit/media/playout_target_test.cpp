// The playout target on a replaced clock: the device clock is the frames the
// test renders, in steps of the device period as a sound card takes them, and
// the sender's clock is the RTP timestamps. Each speech packet carries a
// sample value of its own, so what was heard shows every packet that was cut,
// lost or played twice.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "media/playback_ring.h"
#include "media/playout_target.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/sound_result.h"

namespace zolu {
namespace {

constexpr int kPeriod = 93;  // frames: what 512 frames at 44100 Hz are at 8000 Hz
constexpr int kPacket = 160;  // samples: 20 ms
constexpr int kValues = 4096;

enum Kind { kSpeech, kQuiet, kPauseStart, kPauseRest };

int16_t SpeechValue(uint16_t seq) { return static_cast<int16_t>(2000 + seq % kValues); }

class Stream {
 public:
  explicit Stream(bool adaptive, double ppm = 0) : ppm_(ppm), heard_(65536) {
    EXPECT_EQ(output_.CreateBuffer(kPlaybackRingBytes, 8000, &ring_), kDsOk);
    output_.SetPeriod(kPeriod);
    InitPlayoutState(&state, adaptive);
    ring_->Play(kPlayLooping);
  }

  // Sends `count` more packets; delayMs gives the network delay of the n-th
  // packet of the call, kind what it carries.
  void Send(int count, const std::function<double(int)>& delayMs, const std::function<Kind(int)>& kind) {
    struct Arrival {
      double at;
      int n;
      uint16_t seq;  // senders number what they send, pauses included
    };
    std::vector<Arrival> arrivals;
    for (int i = 0; i < count; ++i) {
      int n = sent_ + i;
      if (kind(n) == kPauseRest) continue;  // nothing is sent in a pause
      double leaves = n * kPacket / (1.0 + ppm_ * 1e-6);
      arrivals.push_back({leaves + delayMs(n) * 8.0, n, ++seq_});
    }
    std::stable_sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    for (const Arrival& a : arrivals) {
      RenderUntil(a.at + 1000);  // the first packet finds the device a little in
      Receive(a.n, a.seq, kind(a.n));
    }
    sent_ += count;
  }

  // Plays out what is left in the ring.
  // (less than the silence written after the newest packet)
  void Drain() { RenderUntil(rendered_ + kPacketTail / 2 - 800); }

  // Speech packets not heard exactly once, whole (while each has a value of
  // its own).
  int SpeechNotHeardOnce() const {
    EXPECT_LE(speechSent_.size(), static_cast<size_t>(kValues));
    int bad = 0;
    for (uint16_t seq : speechSent_)
      if (heard_[static_cast<uint16_t>(SpeechValue(seq))] != kPacket) ++bad;
    return bad;
  }
  int SpeechSent() const { return static_cast<int>(speechSent_.size()); }
  // Samples of speech heard, and those sent.
  uint64_t SpeechHeard() const {
    uint64_t n = 0;
    for (int v = 0; v < kValues; ++v) n += heard_[static_cast<size_t>(2000 + v)];
    return n;
  }
  uint64_t SpeechSamplesSent() const { return speechSent_.size() * static_cast<uint64_t>(kPacket); }

  PlayoutState state;
  uint32_t maxDistance = 0;
  // Bytes skipped while a speech packet was placed other than right after a
  // pause: must stay 0.
  uint32_t shrunkInSpeech = 0;
  // Fixed target: placements other than the fixed rule gives.
  int misplaced = 0;

 private:
  void RenderUntil(double frame) {
    int16_t out[kPeriod];
    while (rendered_ + kPeriod <= frame) {
      output_.Render(out, kPeriod);
      rendered_ += kPeriod;
      for (int16_t v : out) ++heard_[static_cast<uint16_t>(v)];
    }
  }

  void Receive(int n, uint16_t seq, Kind kind) {
    if (!SequenceAccepted(seq, lastSeq_)) return;  // overtaken: refused as out of order
    lastSeq_ = seq;
    uint32_t w = RingOffset(static_cast<uint32_t>(n) * kPacket);
    int16_t samples[kPacket];
    if (kind == kPauseStart) {
      int16_t pause[kPacket] = {};
      w = FadeIntoPause(&state, pause, seq, w);
      WriteRing(ring_, w, pause, sizeof pause);
      // Two seconds of silence after it, as the playout writes them.
      WriteRing(ring_, (w + sizeof pause) % kPlaybackRingBytes, kSilence, sizeof kSilence);
      return;
    }
    for (int i = 0; i < kPacket; ++i)
      samples[i] = kind == kSpeech ? SpeechValue(seq) : static_cast<int16_t>((i * 37 + n) % 400 - 200);
    if (kind == kSpeech && started_) speechSent_.push_back(seq);
    if (!started_) {
      // The first packet only starts the ring, as the playout thread does.
      ring_->SetCurrentPosition(RingDistance(w, state.target));
      started_ = true;
      return;
    }
    uint32_t shrunk = state.stats.shrunkBytes;
    int volume = 0;
    uint32_t before = 0, after = 0;
    ring_->GetCurrentPosition(&before, nullptr);
    uint32_t d0 = RingDistance(w, before);
    bool due = state.resync || d0 > kResyncAbove || d0 < kResyncBelow;
    bool pause = state.resync;
    uint32_t d = PlacePacket(&state, ring_, w, 200, &volume, samples, kPacket);
    ring_->GetCurrentPosition(&after, nullptr);
    if (!state.adaptive && after != (due ? RingDistance(w, kPlayoutTarget) : before)) ++misplaced;
    if (kind == kSpeech && !pause) shrunkInSpeech += state.stats.shrunkBytes - shrunk;
    maxDistance = std::max(maxDistance, d);
    WriteRing(ring_, w, samples, sizeof samples);
    WriteRing(ring_, (w + sizeof samples) % kPlaybackRingBytes, kSilence, kPacketTail);
  }

  // What follows a packet until the next one overwrites it: a lost packet
  // is heard as silence, not as what the ring held four seconds before.
  static const int16_t kSilence[16000];
  static constexpr uint32_t kPacketTail = 9600;

  SoundOutput output_{8000};
  PlayBuffer* ring_ = nullptr;
  double ppm_;
  double rendered_ = 0;
  int sent_ = 0;
  bool started_ = false;
  uint16_t seq_ = 0;
  uint16_t lastSeq_ = 0;
  std::vector<uint32_t> heard_;  // how often each sample value was heard
  std::vector<uint16_t> speechSent_;
};

const int16_t Stream::kSilence[16000] = {};

// One second of speech, half a second of quiet, as a phone without a speech
// detector sends it.
Kind Talk(int n) { return n % 75 < 50 ? kSpeech : kQuiet; }
double NoDelay(int) { return 0; }

const uint32_t kLead = (kPeriod * 2 + 1);  // bytes the mixer takes ahead of the cursor, about
const uint32_t kNearFloor = kLead + kAdaptiveMargin + kAdaptiveHeadroom + 2 * kPeriod * 2;

TEST(PlayoutTarget, SteadyStreamSettlesNearTheFloor) {
  Stream adaptive(true), fixed(false);
  for (Stream* s : {&adaptive, &fixed}) {
    s->Send(750, NoDelay, Talk);
    s->Drain();
    EXPECT_EQ(s->SpeechNotHeardOnce(), 0);
    EXPECT_EQ(s->state.stats.late, 0u);
    EXPECT_EQ(s->state.stats.resyncs, 0u);
  }
  EXPECT_LE(adaptive.state.stats.targetBytes, kNearFloor);
  EXPECT_LE(adaptive.state.stats.distanceBytes, kNearFloor);
  EXPECT_NEAR(fixed.state.stats.distanceBytes, kPlayoutTarget, 2 * kPeriod * 2);
  EXPECT_EQ(adaptive.shrunkInSpeech, 0u);
}

// Delay rising by 3 ms a packet to 120 ms, held, and falling again: the
// cursor moves back as the packets come later, before any is late.
double Spike(int n) {
  int t = n - 250;
  if (t < 0) return 0;
  if (t < 40) return 3.0 * t;
  if (t < 140) return 120;
  if (t < 180) return 120 - 3.0 * (t - 140);
  return 0;
}

TEST(PlayoutTarget, JitterSpikeRaisesTheTargetBeforePacketsAreLost) {
  Stream s(true);
  s.Send(250 + 100, Spike, Talk);
  EXPECT_GE(s.state.stats.targetBytes, 120u * 16);
  EXPECT_GT(s.state.stats.grownBytes, 100u * 16);
  s.Send(600, Spike, Talk);
  s.Drain();
  EXPECT_EQ(s.state.stats.late, 0u);
  EXPECT_EQ(s.state.stats.resyncs, 0u);
  EXPECT_EQ(s.SpeechNotHeardOnce(), 0);
}

TEST(PlayoutTarget, SilentStretchesBringTheTargetDownWithoutCuttingSpeech) {
  Stream s(true);
  s.Send(250 + 180, Spike, Talk);
  uint32_t high = s.state.stats.distanceBytes;
  EXPECT_GE(s.state.stats.targetBytes, 120u * 16);
  s.Send(1200, Spike, Talk);  // 24 s of talk on a quiet network again
  s.Drain();
  EXPECT_LE(s.state.stats.targetBytes, kNearFloor);
  EXPECT_LE(s.state.stats.distanceBytes, kNearFloor);
  EXPECT_LT(s.state.stats.distanceBytes, high);
  EXPECT_GT(s.state.stats.shrunkBytes, 0u);
  EXPECT_EQ(s.shrunkInSpeech, 0u);
  EXPECT_EQ(s.SpeechNotHeardOnce(), 0);
}

TEST(PlayoutTarget, RandomJitterOfFiftyMillisecondsLosesUnderOnePercent) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(0, 50);
  std::vector<double> delays(3000);
  for (double& d : delays) d = jitter(random);
  Stream s(true);
  s.Send(3000, [&](int n) { return delays[static_cast<size_t>(n)]; }, Talk);
  s.Drain();
  EXPECT_EQ(s.state.stats.resyncs, 0u);
  EXPECT_LT(s.state.stats.late * 100, s.state.stats.packets);
  // Packets overtaken by the one behind them are refused whatever the target.
  EXPECT_LT(s.SpeechNotHeardOnce() * 100, s.SpeechSent() * 5);
  EXPECT_LE(s.state.stats.targetBytes, kNearFloor + 60u * 16);
  EXPECT_EQ(s.shrunkInSpeech, 0u);
}

// Two seconds of talk and one of pause for an hour, both ways of drift, with
// pauses sent as quiet audio and as comfort noise followed by nothing.
TEST(PlayoutTarget, HundredPpmOfDriftForAnHourNeedsNoResync) {
  struct Case {
    double ppm;
    bool comfortNoise;
  } cases[] = {{100, false}, {-100, false}, {100, true}, {-100, true}};
  for (const Case& c : cases) {
    Stream s(true, c.ppm);
    auto kind = [&](int n) {
      int t = n % 150;
      if (t < 100) return kSpeech;
      if (!c.comfortNoise) return kQuiet;
      return t == 100 ? kPauseStart : kPauseRest;
    };
    for (int minute = 0; minute < 60; ++minute) s.Send(3000, NoDelay, kind);
    s.Drain();
    EXPECT_EQ(s.SpeechHeard(), s.SpeechSamplesSent()) << c.ppm << " " << c.comfortNoise;    EXPECT_EQ(s.state.stats.resyncs, 0u) << c.ppm << " " << c.comfortNoise;
    EXPECT_EQ(s.state.stats.late, 0u) << c.ppm << " " << c.comfortNoise;
    EXPECT_LE(s.maxDistance, kNearFloor + 20u * 16) << c.ppm << " " << c.comfortNoise;
    EXPECT_EQ(s.shrunkInSpeech, 0u) << c.ppm;
  }
}

// The fixed target keeps the cursor where it always was: 3000 bytes behind a
// packet that finds it out of bounds, untouched otherwise.
TEST(PlayoutTarget, FixedTargetPlacesAsBefore) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> jitter(0, 200);
  Stream s(false);
  s.Send(1500, [&](int) { return jitter(random); }, Talk);
  EXPECT_EQ(s.state.stats.targetBytes, kPlayoutTarget);
  EXPECT_EQ(s.state.stats.grownBytes + s.state.stats.shrunkBytes, 0u);
  EXPECT_GT(s.state.stats.resyncs, 0u);
  EXPECT_EQ(s.misplaced, 0);
}

}  // namespace
}  // namespace zolu
