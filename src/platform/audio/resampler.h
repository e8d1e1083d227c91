// A band-limited sample rate converter for mono float samples, with its filter
// state carried from one call to the next.
#pragma once
#include <cstdint>

namespace zolu {

struct Resampler;

// Null for a rate outside 1..384000 or when memory is short.
Resampler* CreateResampler(int inRate, int outRate);
void ReleaseResampler(Resampler* resampler);
// 0, or -1 for a bad rate (the old rates stay).
int SetResamplerRates(Resampler* resampler, int inRate, int outRate);
int ResamplerInRate(const Resampler* resampler);
int ResamplerOutRate(const Resampler* resampler);
// How many input samples the filter takes ahead of the output it has made.
int ResamplerInputLatency(const Resampler* resampler);
// Forgets the filter's history, as after a jump in the input.
void ResetResampler(Resampler* resampler);
// Converts at most *inCount samples into at most *outCount; both come back as
// the numbers consumed and produced. Input left over must be offered again.
void Resample(Resampler* resampler, const float* in, uint32_t* inCount, float* out, uint32_t* outCount);

}  // namespace zolu
