/*
 * Adapts libgsm to the program's sample and byte buffers, one frame per call, with the caller
 * holding the state between frames.
 */
#include "media/gsm_codec.h"

#include <cstring>

#include <gsm.h>

namespace zolu {

namespace {
constexpr uint8_t kGsmSignature = 0xD0;
}

void* CreateGsmState() { return gsm_create(); }

void ReleaseGsmState(void* state) {
  if (state) gsm_destroy(static_cast<gsm>(state));
}

void GsmEncodeFrame(void* state, const int16_t* pcm, uint8_t* frame) {
  gsm_signal samples[kGsmFrameSamples];
  std::memcpy(samples, pcm, sizeof samples);
  gsm_encode(static_cast<gsm>(state), samples, frame);
}

void GsmDecodeFrame(void* state, const uint8_t* frame, int16_t* pcm) {
  gsm_byte copy[kGsmFrameBytes];
  std::memcpy(copy, frame, sizeof copy);
  // Only the high nibble is replaced, as the low one holds coded speech: 0x35 becomes 0xD5.
  copy[0] = static_cast<gsm_byte>(kGsmSignature | (copy[0] & 0x0F));
  gsm_signal samples[kGsmFrameSamples];
  // A refused frame becomes 160 samples of silence.
  if (gsm_decode(static_cast<gsm>(state), copy, samples) != 0) {
    std::memset(pcm, 0, sizeof samples);
    return;
  }
  std::memcpy(pcm, samples, sizeof samples);
}

}  // namespace zolu
