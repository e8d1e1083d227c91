// Bringing a captured chunk to 8000 Hz: averaging, gain, rounding, limits and
// the energy figure of the speech detector.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "media/chunk_convert.h"

namespace zolu {
namespace {

std::vector<int16_t> Convert(const std::vector<int16_t>& in, int rate, uint32_t volume, ChunkLevels* levels, int* count) {
  std::vector<int16_t> out(kConvertedSamples, 12345);
  *count = ConvertChunk(in.data(), static_cast<int>(in.size()), rate, volume, out.data(), levels);
  return out;
}

TEST(ChunkConvert, EveryDeviceRateGivesThreeHundredTwentySamples) {
  for (int rate : {44100, 22050, 11025, 8000}) {
    std::vector<int16_t> in(static_cast<size_t>(rate * 320 / 8000), 1000);
    ChunkLevels levels{};
    int count = 0;
    auto out = Convert(in, rate, 100, &levels, &count);
    EXPECT_EQ(count, 320) << rate;
    for (int16_t v : out) ASSERT_EQ(v, 1000) << rate;  // a constant stays constant, edges included
    EXPECT_EQ(levels.peak, 1000);
    EXPECT_EQ(levels.rise, 0);
  }
}

TEST(ChunkConvert, EightThousandPassesUnchanged) {
  std::vector<int16_t> in(320);
  for (int i = 0; i < 320; ++i) in[i] = static_cast<int16_t>((i * 7919) % 60001 - 30000);
  ChunkLevels levels{};
  int count = 0;
  EXPECT_EQ(Convert(in, 8000, 100, &levels, &count), in);
}

TEST(ChunkConvert, BoundarySampleIsSharedInProportion) {
  // 11025 Hz: an output interval holds 1.378 input samples. Input 1 straddles
  // the first boundary; ramp input n = 100 n.
  std::vector<int16_t> in(441);
  for (int i = 0; i < 441; ++i) in[i] = static_cast<int16_t>(i * 10);
  ChunkLevels levels{};
  int count = 0;
  auto out = Convert(in, 11025, 100, &levels, &count);
  ASSERT_EQ(count, 320);
  // Output 0 covers input 0 fully (weight 8000) and 3025/8000 of input 1:
  // (0 * 8000 + 10 * 3025) / 11025 = 2.74 -> 3.
  EXPECT_EQ(out[0], 3);
  // Every output is the mean of the ramp (a step function) over its interval
  // [m * 1.378, (m + 1) * 1.378) in input samples.
  for (int m = 1; m < 320; ++m) {
    double a = m * 11025.0 / 8000.0, b = (m + 1) * 11025.0 / 8000.0, sum = 0;
    for (int n = static_cast<int>(a); n < b && n < 441; ++n) sum += 10.0 * n * (std::min<double>(n + 1, b) - std::max<double>(n, a));
    EXPECT_NEAR(out[m], sum / (b - a), 0.5 + 1e-9) << m;
  }
  EXPECT_EQ(levels.rise, 10);
}

struct RoundCase {
  int16_t a, b;  // two input samples at 16000 Hz make one output sample
  int16_t expect;
};

TEST(ChunkConvert, RoundsHalfAwayFromZeroAndLimits) {
  const RoundCase cases[] = {{1, 2, 2}, {-1, -2, -2}, {2, 2, 2}, {0, -1, -1}, {32767, 32767, 32766}, {-32768, -32768, -32766}};
  for (const RoundCase& c : cases) {
    std::vector<int16_t> in(640);
    for (int i = 0; i < 640; i += 2) {
      in[i] = c.a;
      in[i + 1] = c.b;
    }
    ChunkLevels levels{};
    int count = 0;
    auto out = Convert(in, 16000, 100, &levels, &count);
    ASSERT_EQ(count, 320);
    EXPECT_EQ(out[5], c.expect) << c.a << " " << c.b;
  }
}

TEST(ChunkConvert, GainAboveOneHundredOnly) {
  EXPECT_DOUBLE_EQ(CaptureGain(0), 1.0);
  EXPECT_DOUBLE_EQ(CaptureGain(100), 1.0);
  EXPECT_DOUBLE_EQ(CaptureGain(150), 1.5);
  EXPECT_DOUBLE_EQ(CaptureGain(200), 5.0);
  std::vector<int16_t> in(320, 200);
  ChunkLevels levels{};
  int count = 0;
  EXPECT_EQ(Convert(in, 8000, 200, &levels, &count)[0], 1000);
  std::vector<int16_t> loud(320, 10000);
  EXPECT_EQ(Convert(loud, 8000, 200, &levels, &count)[0], 32766);
}

struct EnergyCase {
  const char* name;
  int16_t first, second;  // samples 0-159 and 160-319 at 8000 Hz
  uint32_t volume;
  int64_t energy;
};

TEST(ChunkConvert, EnergyFromPeakRiseAndUpperBytes) {
  const EnergyCase cases[] = {
      // P 512, no rise, S = 320 * 2^2: 512 * 126 / 101 + 1280.
      {"constant", 512, 512, 100, 638 + 1280},
      // P 1000, rise 1000, S = 160 * 3^2: 11000 * 126 / 101 + 1440.
      {"step", 0, 1000, 100, 13722 + 1440},
      // A falling step is no rise; the upper byte of -1000 is -4.
      {"falling", 0, -1000, 100, 1000 * 126 / 101 + 160 * 16},
      // Volume 200: u = 150, gain 5 makes 200 into 1000.
      {"gain", 0, 200, 200, 11000 * 126 / 151 + 1440},
      // Volume 0: u = 0.
      {"volume zero", 0, 100, 0, 1100 * 126},
      // -1 has the upper byte -1 (0xFF), not 0.
      {"minus one", -1, -1, 100, 1 * 126 / 101 + 320},
  };
  for (const EnergyCase& c : cases) {
    std::vector<int16_t> in(320, c.first);
    for (int i = 160; i < 320; ++i) in[i] = c.second;
    ChunkLevels levels{};
    int count = 0;
    Convert(in, 8000, c.volume, &levels, &count);
    EXPECT_EQ(levels.energy, c.energy) << c.name;
  }
}

TEST(ChunkConvert, RiseCountsFromTheSecondOutputInterval) {
  // At 44100 Hz the first 5.5 input samples make output 0: a jump inside them
  // is not counted, one just after is.
  std::vector<int16_t> in(1764, 0);
  in[1] = 3000;
  ChunkLevels levels{};
  int count = 0;
  Convert(in, 44100, 100, &levels, &count);
  EXPECT_EQ(levels.rise, 0);
  in[1] = 0;
  in[7] = 3000;
  Convert(in, 44100, 100, &levels, &count);
  EXPECT_EQ(levels.rise, 3000);
}

TEST(ChunkConvert, RefusesRatesBelowTheOutputRate) {
  std::vector<int16_t> in(320, 0);
  int16_t out[kConvertedSamples];
  EXPECT_EQ(ConvertChunk(in.data(), 320, 4000, 100, out, nullptr), -1);
  EXPECT_EQ(ConvertChunk(in.data(), 321, 8000, 100, out, nullptr), -1);
}

}  // namespace
}  // namespace zolu
