#include "media/chunk_convert.h"

#include <cmath>
#include <cstdlib>

namespace zolu {

double CaptureGain(uint32_t inputVolume, bool deviceLevel) {
  if (inputVolume <= 100) return deviceLevel ? 1.0 : inputVolume / 100.0;
  double x = (static_cast<double>(inputVolume) - 100.0) / 100.0;
  return 1.0 + 4.0 * x * x * x;
}

namespace {

int Finish(double mean) {
  double r = std::round(mean);  // half away from zero
  if (r > kSampleLimit) return kSampleLimit;
  if (r < -kSampleLimit) return -kSampleLimit;
  return static_cast<int>(r);
}

// The upper byte of a sample, read as a signed byte.
int UpperByte(int sample) { return static_cast<int8_t>(static_cast<uint16_t>(sample) >> 8); }

}  // namespace

int ConvertChunk(Resampler* resampler, const int16_t* in, int count, int rate, uint32_t inputVolume, bool deviceLevel,
                 int16_t* out, ChunkLevels* levels) {
  if (rate < 8000 || count < 0) return -1;
  int64_t outCount = static_cast<int64_t>(count) * 8000 / rate;
  if (outCount > kConvertedSamples) return -1;
  if (rate != 8000 && (!resampler || ResamplerInRate(resampler) != rate || ResamplerOutRate(resampler) != 8000))
    return -1;
  const float gain = static_cast<float>(CaptureGain(inputVolume, deviceLevel));

  // The rise is judged on the input from the second output interval on, as
  // the detector always has.
  double rise = 0.0;
  for (int n = 1; n < count; ++n) {
    if (static_cast<int64_t>(n) * 8000 < rate) continue;
    double d = (static_cast<double>(in[n]) - in[n - 1]) * gain;
    if (d > rise) rise = d;
  }

  float converted[kConvertedSamples];
  int m = 0;
  if (rate == 8000) {
    for (int n = 0; n < count; ++n) converted[n] = in[n] * gain;
    m = count;
  } else {
    // The filter runs on from the chunk before, so the chunks join without a seam.
    constexpr int kPiece = 512;
    float scaled[kPiece];
    for (int done = 0; done < count && m < outCount;) {
      int n = count - done < kPiece ? count - done : kPiece;
      for (int i = 0; i < n; ++i) scaled[i] = in[done + i] * gain;
      uint32_t used = static_cast<uint32_t>(n);
      uint32_t made = static_cast<uint32_t>(outCount - m);
      Resample(resampler, scaled, &used, converted + m, &made);
      done += static_cast<int>(used);
      m += static_cast<int>(made);
      if (used == 0 && made == 0) break;
    }
    // A chunk the filter left one short of its share repeats its last sample
    // rather than leaving a hole.
    for (; m < outCount; ++m) converted[m] = m > 0 ? converted[m - 1] : 0.0f;
  }

  int peak = 0;
  for (int i = 0; i < m; ++i) {
    int v = Finish(converted[i]);
    out[i] = static_cast<int16_t>(v);
    if (std::abs(v) > peak) peak = std::abs(v);
  }

  uint32_t u = inputVolume <= 100 ? inputVolume : inputVolume / 4 + 100;
  int64_t squares = 0;
  for (int i = 0; i < m; ++i) {
    int b = UpperByte(out[i]);
    squares += b * b;
  }
  if (levels) {
    levels->peak = peak;
    levels->rise = static_cast<int>(rise);
    levels->energy = (peak + 10 * static_cast<int64_t>(levels->rise)) * 126 / static_cast<int64_t>(u + 1) + squares;
  }
  return m;
}

}  // namespace zolu
