#include "media/chunk_convert.h"

#include <cmath>

namespace zolu {

double CaptureGain(uint32_t inputVolume) {
  if (inputVolume <= 100) return 1.0;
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

int ConvertChunk(const int16_t* in, int count, int rate, uint32_t inputVolume, int16_t* out,
                 ChunkLevels* levels) {
  if (rate < 8000 || count < 0) return -1;
  int64_t outCount = static_cast<int64_t>(count) * 8000 / rate;
  if (outCount > kConvertedSamples) return -1;
  double gain = CaptureGain(inputVolume);

  // Positions in a common unit: input n spans [8000 n, 8000 (n + 1)), output m
  // spans [rate m, rate (m + 1)). An input sample is never longer than an
  // output interval, so it straddles at most one boundary.
  int m = 0;
  int64_t boundary = rate;
  double acc = 0.0;
  int peak = 0;
  double rise = 0.0;
  double before = 0.0;
  for (int n = 0; n < count && m < outCount; ++n) {
    double x = in[n] * gain;
    int64_t start = static_cast<int64_t>(n) * 8000;
    int64_t end = start + 8000;
    if (n > 0 && start >= rate && x - before > rise) rise = x - before;
    before = x;
    if (end < boundary) {
      acc += x * 8000.0;
      continue;
    }
    acc += x * static_cast<double>(boundary - start);
    int v = Finish(acc / rate);
    out[m] = static_cast<int16_t>(v);
    if (std::abs(v) > peak) peak = std::abs(v);
    ++m;
    acc = x * static_cast<double>(end - boundary);
    boundary += rate;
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
