// Bringing a captured chunk to 8000 Hz: the rate conversion, gain, rounding,
// limits and the energy figure of the speech detector.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "media/chunk_convert.h"
#include "platform/audio/resampler.h"
#include "support/tone_fit.h"

namespace zolu {
namespace {

// The converter of one capture: its filter state runs on from chunk to chunk.
class Converter {
 public:
  explicit Converter(int rate) : rate_(rate), resampler_(rate == 8000 ? nullptr : CreateResampler(rate, 8000)) {}
  ~Converter() { ReleaseResampler(resampler_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  std::vector<int16_t> Convert(const std::vector<int16_t>& in, uint32_t volume, ChunkLevels* levels, int* count,
                               bool deviceLevel = true) {
    std::vector<int16_t> out(kConvertedSamples, 12345);
    *count = ConvertChunk(resampler_, in.data(), static_cast<int>(in.size()), rate_, volume, deviceLevel, out.data(),
                          levels);
    return out;
  }

 private:
  int rate_;
  Resampler* resampler_;
};

std::vector<int16_t> Convert(const std::vector<int16_t>& in, int rate, uint32_t volume, ChunkLevels* levels, int* count) {
  Converter c(rate);
  return c.Convert(in, volume, levels, count);
}

TEST(ChunkConvert, EveryDeviceRateGivesThreeHundredTwentySamples) {
  for (int rate : {48000, 44100, 22050, 11025, 8000}) {
    std::vector<int16_t> in(static_cast<size_t>(rate * 320 / 8000), 1000);
    Converter c(rate);
    ChunkLevels levels{};
    int count = 0;
    std::vector<int16_t> out;
    // The filter starts from silence; by the third chunk a constant is constant.
    for (int k = 0; k < 3; ++k) {
      out = c.Convert(in, 100, &levels, &count);
      ASSERT_EQ(count, 320) << rate;
    }
    for (int16_t v : out) ASSERT_NEAR(v, 1000, 2) << rate;
    EXPECT_NEAR(levels.peak, 1000, 2);
    EXPECT_EQ(levels.rise, 0);
  }
}

struct ToneCase {
  int rate;
  double hz;
  bool passes;  // speech band: kept within 0.5 dB; above 4600 Hz it would fold into it
};

// A tone in 40 ms chunks through one converter, 1 s long; the first 100 ms
// (filter start-up) are not judged.
TEST(ChunkConvert, SpeechBandStaysFlatAndFoldingTonesAreRemoved) {
  const ToneCase cases[] = {{44100, 300, true},  {44100, 1000, true}, {44100, 3000, true},  {44100, 3400, true},
                            {48000, 3400, true}, {22050, 3400, true}, {11025, 3400, true},  {44100, 4600, false},
                            {44100, 6000, false}, {44100, 12000, false}, {48000, 5000, false}, {22050, 7000, false},
                            {11025, 5000, false}};
  constexpr double kAmplitude = 12000;
  for (const ToneCase& t : cases) {
    int chunk = t.rate / 25;
    std::vector<int16_t> in = test::SineTone(t.hz, t.rate, chunk * 25, kAmplitude);
    Converter c(t.rate);
    std::vector<int16_t> out;
    for (int k = 0; k < 25; ++k) {
      std::vector<int16_t> piece(in.begin() + k * chunk, in.begin() + (k + 1) * chunk);
      ChunkLevels levels{};
      int count = 0;
      std::vector<int16_t> got = c.Convert(piece, 100, &levels, &count);
      ASSERT_EQ(count, 320);
      out.insert(out.end(), got.begin(), got.end());
    }
    if (t.passes) {
      test::ToneFit f = test::FitTone(out, 800, t.hz, 8000, kAmplitude);
      EXPECT_NEAR(f.gainDb, 0.0, 0.5) << t.rate << " " << t.hz;
      EXPECT_LT(f.residualDb, -60.0) << t.rate << " " << t.hz;
    } else {
      EXPECT_LT(test::LevelDb(out, 800, kAmplitude), -60.0) << t.rate << " " << t.hz;
    }
  }
}

TEST(ChunkConvert, EightThousandPassesUnchanged) {
  std::vector<int16_t> in(320);
  for (int i = 0; i < 320; ++i) in[i] = static_cast<int16_t>((i * 7919) % 60001 - 30000);
  ChunkLevels levels{};
  int count = 0;
  EXPECT_EQ(Convert(in, 8000, 100, &levels, &count), in);
}

struct RoundCase {
  int16_t in;
  uint32_t volume;
  int16_t expect;
};

TEST(ChunkConvert, RoundsHalfAwayFromZeroAndLimits) {
  // Volume 150 is a gain of 1.5: halves to round.
  const RoundCase cases[] = {{1, 150, 2}, {-1, 150, -2}, {3, 150, 5}, {-3, 150, -5}, {2, 100, 2},
                             {32767, 100, 32766}, {-32768, 100, -32766}};
  for (const RoundCase& c : cases) {
    std::vector<int16_t> in(320, c.in);
    ChunkLevels levels{};
    int count = 0;
    auto out = Convert(in, 8000, c.volume, &levels, &count);
    ASSERT_EQ(count, 320);
    EXPECT_EQ(out[5], c.expect) << c.in << " " << c.volume;
  }
  // Converted, a full-scale constant is held at the limit as well.
  Converter c(16000);
  std::vector<int16_t> loud(640, 32767);
  ChunkLevels levels{};
  int count = 0;
  std::vector<int16_t> out;
  for (int k = 0; k < 3; ++k) out = c.Convert(loud, 100, &levels, &count);
  EXPECT_EQ(out[100], 32766);
}

struct GainCase {
  uint32_t volume;
  bool deviceLevel;
  double gain;
};

TEST(ChunkConvert, GainCoversTheWholeRangeWithoutADeviceLevel) {
  // With a mixer the device level does the lower half; without one the
  // samples are scaled from silence at 0 to unity at 100.
  const GainCase cases[] = {{0, true, 1.0},  {100, true, 1.0},   {150, true, 1.5},   {200, true, 5.0},
                            {0, false, 0.0}, {25, false, 0.25},  {50, false, 0.5},   {100, false, 1.0},
                            {150, false, 1.5}, {200, false, 5.0}};
  for (const GainCase& c : cases) EXPECT_DOUBLE_EQ(CaptureGain(c.volume, c.deviceLevel), c.gain) << c.volume;
  Converter eight(8000);
  std::vector<int16_t> in(320, 200);
  ChunkLevels levels{};
  int count = 0;
  EXPECT_EQ(eight.Convert(in, 200, &levels, &count)[0], 1000);
  EXPECT_EQ(eight.Convert(in, 50, &levels, &count, false)[0], 100);
  EXPECT_EQ(eight.Convert(in, 50, &levels, &count, true)[0], 200);
  EXPECT_EQ(eight.Convert(in, 0, &levels, &count, false)[0], 0);
  std::vector<int16_t> loud(320, 10000);
  EXPECT_EQ(eight.Convert(loud, 200, &levels, &count)[0], 32766);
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
  EXPECT_EQ(ConvertChunk(nullptr, in.data(), 320, 4000, 100, true, out, nullptr), -1);
  EXPECT_EQ(ConvertChunk(nullptr, in.data(), 321, 8000, 100, true, out, nullptr), -1);
  // Any other rate needs its converter.
  EXPECT_EQ(ConvertChunk(nullptr, in.data(), 320, 16000, 100, true, out, nullptr), -1);
}

}  // namespace
}  // namespace zolu
