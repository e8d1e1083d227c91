// GSM 06.10 full rate (payload 3) through libgsm: 160 samples <-> 33 bytes.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kGsmFrameSamples = 160;
constexpr int kGsmFrameBytes = 33;

// A coder state (libgsm keeps encoder and decoder in one), or nullptr when
// memory is short.
void* CreateGsmState();
void ReleaseGsmState(void* state);

void GsmEncodeFrame(void* state, const int16_t* pcm, uint8_t* frame);
// Decodes whatever the first nibble holds: only the signature 0xD is accepted
// by libgsm, and peers are not held to it.
void GsmDecodeFrame(void* state, const uint8_t* frame, int16_t* pcm);

}  // namespace zolu
