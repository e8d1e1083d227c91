/*
 * Wraps a single-channel Speex resampler together with the two rates it was last set to, and turns
 * away rates outside 1 to 384000 before Speex sees them. Creation and reset both skip the filter's
 * leading zeros, so that output lines up with input from the first sample. The caller owns the
 * resampler until ReleaseResampler; nothing here locks, so calls on one resampler must not
 * overlap.
 */
#include "platform/audio/resampler.h"

#include <speex/speex_resampler.h>

#include <new>

namespace zolu {

// Quality 6 of 10 keeps the speech band flat to 3.4 kHz and what folds or
// images into it below -60 dB, at a few hundred multiplies per sample.
constexpr int kQuality = 6;

struct Resampler {
  SpeexResamplerState* state;
  int inRate;
  int outRate;
};

namespace {
bool RateOk(int rate) { return rate > 0 && rate <= 384000; }
}  // namespace

Resampler* CreateResampler(int inRate, int outRate) {
  if (!RateOk(inRate) || !RateOk(outRate)) return nullptr;
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(1, static_cast<spx_uint32_t>(inRate),
                                                 static_cast<spx_uint32_t>(outRate), kQuality, &err);
  if (!st || err != RESAMPLER_ERR_SUCCESS) {
    if (st) speex_resampler_destroy(st);
    return nullptr;
  }
  // The output starts with the first input sample, not with the filter's
  // half length of silence.
  speex_resampler_skip_zeros(st);
  Resampler* r = new (std::nothrow) Resampler{st, inRate, outRate};
  if (!r) speex_resampler_destroy(st);
  return r;
}

void ReleaseResampler(Resampler* resampler) {
  if (!resampler) return;
  speex_resampler_destroy(resampler->state);
  delete resampler;
}

int SetResamplerRates(Resampler* resampler, int inRate, int outRate) {
  if (!resampler || !RateOk(inRate) || !RateOk(outRate)) return -1;
  // Unchanged rates return before Speex is touched, so asking for the same pair again costs next
  // to nothing.
  if (inRate == resampler->inRate && outRate == resampler->outRate) return 0;
  if (speex_resampler_set_rate(resampler->state, static_cast<spx_uint32_t>(inRate),
                               static_cast<spx_uint32_t>(outRate)) != RESAMPLER_ERR_SUCCESS)
    return -1;
  // Stored only once Speex has accepted them, so the getters keep telling the rates in force.
  resampler->inRate = inRate;
  resampler->outRate = outRate;
  return 0;
}

int ResamplerInRate(const Resampler* resampler) { return resampler ? resampler->inRate : 0; }
int ResamplerOutRate(const Resampler* resampler) { return resampler ? resampler->outRate : 0; }

int ResamplerInputLatency(const Resampler* resampler) {
  return resampler ? speex_resampler_get_input_latency(resampler->state) : 0;
}

void ResetResampler(Resampler* resampler) {
  if (!resampler) return;
  speex_resampler_reset_mem(resampler->state);
  // Clearing the memory also undoes the skip made at creation, so it is made again.
  speex_resampler_skip_zeros(resampler->state);
}

// Unlike the functions above, this one needs a resampler that is not null.
void Resample(Resampler* resampler, const float* in, uint32_t* inCount, float* out, uint32_t* outCount) {
  spx_uint32_t inLen = *inCount, outLen = *outCount;
  speex_resampler_process_float(resampler->state, 0, in, &inLen, out, &outLen);
  *inCount = inLen;
  *outCount = outLen;
}

}  // namespace zolu
