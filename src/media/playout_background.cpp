/*
 * Computes a fixed table of low hum and noise once and hands out a pointer to it.
 */
#include "media/playout_background.h"

#include <cmath>

namespace zolu {
namespace {

struct Background {
  int16_t samples[kBackgroundSamples];
  Background() {
    uint32_t noise = 23123;
    // The table holds 100 whole hum cycles of 320 samples, so the hum joins smoothly when
    // repeated.
    for (int n = 0; n < kBackgroundSamples; ++n) {
      noise <<= 1;
      if (noise & 0x80000000u) noise ^= 0x8000001u;
      // About 25 Hz at 8000 samples per second.
      int hum = static_cast<int>(std::trunc(295.0 * std::sin(n * 0.01963554335639344)));
      samples[n] = static_cast<int16_t>(hum + ((noise & 1) ? 5 : -5));
    }
  }
};

}  // namespace

const int16_t* PlayoutBackground() {
  static const Background background;
  return background.samples;
}

}  // namespace zolu
