// One captured chunk brought to the phone's 8000 Hz, with the energy figure
// the speech detector compares.
#pragma once
#include <cstdint>

#include "platform/audio/resampler.h"

namespace zolu {

constexpr int kConvertedSamples = 320;   // 40 ms at 8000 Hz
constexpr int kSampleLimit = 32766;      // converted samples stay within +-this

struct ChunkLevels {
  int peak;        // largest absolute output sample
  int rise;        // largest rise between consecutive input samples
  int64_t energy;
};

// Input gain for the input volume setting. With a device level (a mixer) the
// device covers the lower half, so none up to 100; without one the samples are
// scaled from silence at 0 to unity at 100. Above 100 a cubic curve to 5.0.
double CaptureGain(uint32_t inputVolume, bool deviceLevel);

// Averages count samples at rate down to 8000 Hz: each output sample is the
// mean of the input samples in its interval, a sample on a boundary shared in
// proportion. count * 8000 / rate output samples are written to out (320 for
// a 40 ms chunk); at 8000 Hz the samples pass unchanged. Returns the output
// count, or -1 for a rate below 8000 or an output that would not fit in 320.
int ConvertChunk(Resampler* resampler, const int16_t* in, int count, int rate, uint32_t inputVolume, bool deviceLevel,
                 int16_t* out, ChunkLevels* levels);

}  // namespace zolu
