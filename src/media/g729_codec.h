// G.729 Annex A (payload 120, "RODAZ-OVO") through bcg729, and the 18-byte
// wire frame that carries each 10-byte frame.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kG729FrameSamples = 80;
constexpr int kG729FrameBytes = 10;
constexpr int kG729WireBytes = 18;

// The scrambling offsets added to the three words of a frame. Every copy of
// the phone must use these same values, or the peers hear noise.
constexpr uint32_t kWireOffset0 = 0x5A0C3E71u;
constexpr uint32_t kWireOffset1 = 0x9B47D2E5u;
constexpr uint32_t kWireOffset2 = 0x36E1A98Du;

// ScrambledWireFrame: the 10 frame bytes, extended by two zero bytes, read as
// three little-endian words W0, W1, W2; then on the wire
//   bytes  0-3   W0 + K0, little-endian
//   bytes  4-6   the three low bytes of (W0 + K0) >> 19 (arithmetic), low first
//   bytes  7-10  W1 + K1
//   bytes 11-13  the three low bytes of (W1 + K1) >> 22 (arithmetic), low first
//   bytes 14-17  W2 + K2
// Bytes 4-6 and 11-13 carry nothing the receiver needs; it ignores them.
void ScrambleWireFrame(const uint8_t* frame, uint8_t* wire);
void UnscrambleWireFrame(const uint8_t* wire, uint8_t* frame);

// Coder states, or nullptr when memory is short. The encoder runs without the
// Annex B speech detector: silence goes out as comfort-noise packets instead.
void* CreateG729Encoder();
void ReleaseG729Encoder(void* state);
void* CreateG729Decoder();
void ReleaseG729Decoder(void* state);

// 80 samples -> 10 bytes: the 11 parameters in G.729 bitstream order (8, 10, 8,
// 1, 13, 4, 7, 5, 13, 4, 7 bits), most significant bit first.
void G729EncodeFrame(void* encoder, const int16_t* pcm, uint8_t* frame);
// 10 bytes -> 80 samples, limited to -32767..32767.
void G729DecodeFrame(void* decoder, const uint8_t* frame, int16_t* pcm);
// A frame that never arrived: the decoder's own concealment, 80 samples.
void G729ConcealFrame(void* decoder, int16_t* pcm);

}  // namespace zolu
