// G.711 as the recommendation's tables define it: eight segments per sign, 16
// steps per segment, each segment's step twice the one below. µ-law works on
// the 14-bit magnitude with the bias 33 that makes its segment ends powers of
// two; A-law on the 13-bit magnitude, with its first two segments sharing one
// step size. The transmitted codes are inverted (µ-law) or have their even bits
// toggled (A-law), as the recommendation transmits them.
#include "media/g711.h"

namespace zolu {

namespace {

constexpr int kUlawBias = 33;      // in 14-bit units
constexpr int kUlawClip = 8158;    // biased, the top of the last segment
constexpr uint8_t kAlawToggle = 0x55;

// The segment of a biased µ-law magnitude (33..8192): the position of its
// highest bit above bit 5.
int UlawSegment(int biased) {
  int segment = 0;
  for (int limit = 64; segment < 7 && biased >= limit; limit <<= 1) ++segment;
  return segment;
}

// The segment of a 13-bit A-law magnitude: 0 and 1 share the step 2.
int AlawSegment(int magnitude) {
  int segment = 0;
  for (int limit = 32; segment < 7 && magnitude >= limit; limit <<= 1) ++segment;
  return segment;
}

}  // namespace

uint8_t LinearToUlaw(int16_t sample) {
  int value = sample >> 2;  // 14-bit
  uint8_t sign = 0x00;
  if (value < 0) {
    // The one's complement magnitude: -1 lands in the negative zero step,
    // as in the recommendation's reference coder.
    value = -value - 1;
    sign = 0x80;
  }
  if (value > kUlawClip) value = kUlawClip;
  int biased = value + kUlawBias;
  int segment = UlawSegment(biased);
  int step = (biased >> (segment + 1)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (segment << 4) | step));
}

int16_t UlawToLinear(uint8_t code) {
  int c = static_cast<uint8_t>(~code);
  int segment = (c >> 4) & 0x07;
  int step = c & 0x0F;
  // The middle of the step, back in 16-bit units.
  int magnitude = ((((step << 1) + kUlawBias) << segment) - kUlawBias) << 2;
  return static_cast<int16_t>((c & 0x80) ? -magnitude : magnitude);
}

uint8_t LinearToAlaw(int16_t sample) {
  int value = sample >> 3;  // 13-bit
  uint8_t sign = 0x80;
  if (value < 0) {
    value = -value - 1;
    sign = 0x00;
  }
  if (value > 4095) value = 4095;
  int segment = AlawSegment(value);
  int step = segment < 2 ? (value >> 1) & 0x0F : (value >> segment) & 0x0F;
  return static_cast<uint8_t>((sign | (segment << 4) | step) ^ kAlawToggle);
}

int16_t AlawToLinear(uint8_t code) {
  int c = code ^ kAlawToggle;
  int segment = (c >> 4) & 0x07;
  int step = c & 0x0F;
  // The middle of the step, in 13-bit units times 2, then in 16-bit units.
  int magnitude = segment == 0 ? (step << 1) + 1 : ((step << 1) + 33) << (segment - 1);
  magnitude <<= 3;
  return static_cast<int16_t>((c & 0x80) ? magnitude : -magnitude);
}

void EncodeUlaw(const int16_t* pcm, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) out[i] = LinearToUlaw(pcm[i]);
}
void DecodeUlaw(const uint8_t* codes, int count, int16_t* out) {
  for (int i = 0; i < count; ++i) out[i] = UlawToLinear(codes[i]);
}
void EncodeAlaw(const int16_t* pcm, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) out[i] = LinearToAlaw(pcm[i]);
}
void DecodeAlaw(const uint8_t* codes, int count, int16_t* out) {
  for (int i = 0; i < count; ++i) out[i] = AlawToLinear(codes[i]);
}

}  // namespace zolu
