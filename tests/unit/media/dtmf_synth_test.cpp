// The DTMF synthesizer: its (non-nominal) tone pairs, envelope and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/dtmf_synth.h"

namespace zolu {
namespace {

// Power of the signal at one frequency (Goertzel).
double PowerAt(const std::vector<int16_t>& x, double hz) {
  double w = 2 * M_PI * hz / 8000.0, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (int16_t v : x) {
    double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

double Strongest(const std::vector<int16_t>& x, double from, double to, double step) {
  double best = from, bestPower = -1;
  for (double f = from; f <= to; f += step) {
    double p = PowerAt(x, f);
    if (p > bestPower) {
      bestPower = p;
      best = f;
    }
  }
  return best;
}

// The strongest frequency in [from, to]: 1 Hz steps, then 0.05 Hz around the best.
double PeakIn(const std::vector<int16_t>& x, double from, double to) {
  double coarse = Strongest(x, from, to, 1.0);
  return Strongest(x, coarse - 1.0, coarse + 1.0, 0.05);
}

struct PairCase {
  int event;
  double low, high;  // the table's values
  double nominalLow, nominalHigh;
};

TEST(DtmfSynthTest, SpectralPeaksSitAtTheTableFrequencies) {
  const PairCase cases[] = {
      {0, 937, 1333, 941, 1336},
      {10, 937, 1206, 941, 1209},
      {1, 692, 1206, 697, 1209},
      {5, 768, 1333, 770, 1336},
      {9, 851, 1474, 852, 1477},
      {11, 937, 1474, 941, 1477},
  };
  // 6.28 in place of 2 pi moves every tone down by the same small ratio.
  const double ratio = 6.28 / (2 * M_PI);
  for (const PairCase& c : cases) {
    std::vector<int16_t> x(8000);
    ASSERT_EQ(SynthesizeDtmf(c.event, 30, x.data(), 16000, 0, 8000), 0);
    double low = PeakIn(x, 600, 1000);
    double high = PeakIn(x, 1100, 1600);
    EXPECT_NEAR(low, c.low * ratio, 0.3) << c.event;
    EXPECT_NEAR(high, c.high * ratio, 0.3) << c.event;
    EXPECT_NEAR(low, c.low, 1.5) << c.event;
    EXPECT_NEAR(high, c.high, 1.5) << c.event;
    if (c.nominalLow - c.low > 2) {
      EXPECT_GT(std::fabs(low - c.nominalLow), 2.0) << c.event;
    }
    EXPECT_GT(std::fabs(high - c.nominalHigh), 2.0) << c.event;
    // Nothing but the two tones: the other rows and columns are far below.
    double lowPower = PowerAt(x, low), highPower = PowerAt(x, high);
    for (double other : {692.0, 768.0, 851.0, 937.0, 1206.0, 1333.0, 1474.0}) {
      if (std::fabs(other - c.low) < 1 || std::fabs(other - c.high) < 1) continue;
      EXPECT_LT(PowerAt(x, other * ratio), 0.01 * std::min(lowPower, highPower)) << c.event << " " << other;
    }
  }
}

TEST(DtmfSynthTest, EnvelopeAndFirstSamples) {
  std::vector<int16_t> x(400);
  ASSERT_EQ(SynthesizeDtmf(0, 30, x.data(), 800, 0, 8000), 0);
  // The first sample already has one step of phase, and the factor 1.04.
  float step = 6.28f / 8000.0f;
  float first = (std::sin(step * 937.0f) + std::sin(step * 1333.0f)) * 1.04f * 256.0f;
  EXPECT_EQ(x[0], static_cast<int16_t>(first));
  EXPECT_GT(x[0], 0);
  int early = 0, late = 0;
  for (int i = 0; i < 80; ++i) early = std::max(early, std::abs(int(x[static_cast<size_t>(i)])));
  for (int i = 80; i < 400; ++i) late = std::max(late, std::abs(int(x[static_cast<size_t>(i)])));
  EXPECT_LT(early, 2 * 24 * 256);  // the ramp reaches about 23 by sample 80
  EXPECT_GT(late, 2 * 24 * 256);
  EXPECT_LT(late, 15360);
}

TEST(DtmfSynthTest, EndFlagFadesTheLastEightySamples) {
  std::vector<int16_t> held(1500), ended(1500);
  ASSERT_EQ(SynthesizeDtmf(3, 30, held.data(), 3000, 0, 8000), 0);
  ASSERT_EQ(SynthesizeDtmf(3, 30, ended.data(), 3000, 1, 8000), 0);
  for (int i = 0; i < 1420; ++i) ASSERT_EQ(held[static_cast<size_t>(i)], ended[static_cast<size_t>(i)]) << i;
  int tail = 0;
  for (int i = 1480; i < 1500; ++i) tail = std::max(tail, std::abs(int(ended[static_cast<size_t>(i)])));
  // 30 * 0.9615385^60 is about 2.8: the last samples are a tenth of the tone.
  EXPECT_LT(tail, 2 * 4 * 256);
  EXPECT_NE(held[1499], ended[1499]);
}

TEST(DtmfSynthTest, WritesHalfTheByteCountAndRefusesOtherEvents) {
  std::vector<int16_t> x(10, 12345);
  ASSERT_EQ(SynthesizeDtmf(7, 30, x.data(), 9, 0, 8000), 0);
  EXPECT_NE(x[3], 12345);
  EXPECT_EQ(x[4], 12345);  // 9 bytes are 4 whole samples
  for (int event : {-1, 12, 16, 255}) {
    std::vector<int16_t> y(10, 777);
    EXPECT_EQ(SynthesizeDtmf(event, 30, y.data(), 20, 0, 8000), -1) << event;
    EXPECT_EQ(y, std::vector<int16_t>(10, 777));
  }
}

TEST(DtmfSynthTest, LargeAmplitudeIsHeldAtTheSampleRange) {
  std::vector<int16_t> x(800);
  ASSERT_EQ(SynthesizeDtmf(1, 1000, x.data(), 1600, 0, 8000), 0);
  int peak = 0;
  for (int16_t v : x) peak = std::max(peak, std::abs(int(v)));
  EXPECT_GE(peak, 32767);
}

}  // namespace
}  // namespace zolu
