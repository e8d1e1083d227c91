// ITU-T G.711 companding: µ-law (payload 0) and A-law (payload 8), sample by
// sample between 16-bit linear PCM and 8-bit codes. No state.
#pragma once
#include <cstdint>

namespace zolu {

uint8_t LinearToUlaw(int16_t sample);
int16_t UlawToLinear(uint8_t code);
uint8_t LinearToAlaw(int16_t sample);
int16_t AlawToLinear(uint8_t code);

void EncodeUlaw(const int16_t* pcm, int count, uint8_t* out);
void DecodeUlaw(const uint8_t* codes, int count, int16_t* out);
void EncodeAlaw(const int16_t* pcm, int count, uint8_t* out);
void DecodeAlaw(const uint8_t* codes, int count, int16_t* out);

}  // namespace zolu
