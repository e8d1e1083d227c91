// Concealing a lost packet: the last chunk's waveform goes on at its own
// period and fades out.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "media/concealment.h"

namespace zolu {
namespace {

struct ConcealCase {
  double hz;         // of the tone in the last chunk; 0: silence
  int count;         // samples of it
  double joinError;  // largest difference from the true continuation over the first 40 samples
};

TEST(Concealment, CarriesTheWaveformOnAndFadesIt) {
  const ConcealCase cases[] = {{200, 320, 300}, {125, 320, 300}, {333, 320, 600}, {100, 320, 300}, {0, 320, 0}};
  constexpr double kAmplitude = 10000;
  for (const ConcealCase& c : cases) {
    std::vector<int16_t> tone(static_cast<size_t>(c.count + kConcealSamples));
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = static_cast<int16_t>(std::lrint(kAmplitude * std::sin(2 * M_PI * c.hz * static_cast<double>(i) / 8000)));
    std::vector<int16_t> out(kConcealSamples, 12345);
    ConcealAfter(tone.data(), c.count, out.data());
    for (int i = 0; i < 40; ++i) {
      double fade = static_cast<double>(kConcealSamples - i) / kConcealSamples;
      EXPECT_NEAR(out[i], tone[c.count + i] * fade, c.joinError + 1) << c.hz << " Hz, sample " << i;
    }
    // Fades: the last 40 samples are quiet, and the level falls.
    for (int i = kConcealSamples - 40; i < kConcealSamples; ++i) EXPECT_LT(std::abs(out[i]), kAmplitude * 0.13) << c.hz;
    double first = 0, second = 0;
    for (int i = 0; i < 160; ++i) first += std::abs(out[i]);
    for (int i = 160; i < 320; ++i) second += std::abs(out[i]);
    if (c.hz > 0) EXPECT_GT(first, 2 * second) << c.hz;
    else EXPECT_EQ(first + second, 0.0);
  }
}

TEST(Concealment, TooLittleToGoOnIsSilence) {
  std::vector<int16_t> last(39, 5000);
  std::vector<int16_t> out(kConcealSamples, 1);
  ConcealAfter(last.data(), 39, out.data());
  EXPECT_EQ(out, std::vector<int16_t>(kConcealSamples, 0));
  ConcealAfter(nullptr, 320, out.data());
  EXPECT_EQ(out, std::vector<int16_t>(kConcealSamples, 0));
}

}  // namespace
}  // namespace zolu
