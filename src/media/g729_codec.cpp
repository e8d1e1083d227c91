/*
 * Wraps bcg729 behind untyped state pointers and converts between codec frames and the longer wire
 * frames. A sender passes the result of G729EncodeFrame to ScrambleWireFrame; a receiver runs
 * UnscrambleWireFrame before G729DecodeFrame, or calls G729ConcealFrame when a frame is missing.
 * The wire functions keep no state, but coder states carry history from frame to frame, so each
 * stream needs its own.
 */
#include "media/g729_codec.h"

#include <cstring>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace zolu {

namespace {

uint32_t ReadLe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The signed shift copies the top bit downward: 0x80000000 shifted by 19 gives 0xFFFFF000, sent as
// 00 F0 FF.
uint32_t ShiftedArithmetic(uint32_t word, int shift) {
  return static_cast<uint32_t>(static_cast<int32_t>(word) >> shift);
}

}  // namespace

void ScrambleWireFrame(const uint8_t* frame, uint8_t* wire) {
  uint8_t padded[12] = {};
  std::memcpy(padded, frame, kG729FrameBytes);
  // Unsigned addition wraps modulo 2^32, so the receiver's subtraction restores the word exactly
  // even after an overflow.
  uint32_t w0 = ReadLe(padded) + kWireOffset0;
  uint32_t w1 = ReadLe(padded + 4) + kWireOffset1;
  uint32_t w2 = ReadLe(padded + 8) + kWireOffset2;
  WriteLe(wire, w0, 4);
  WriteLe(wire + 4, ShiftedArithmetic(w0, 19), 3);
  WriteLe(wire + 7, w1, 4);
  WriteLe(wire + 11, ShiftedArithmetic(w1, 22), 3);
  WriteLe(wire + 14, w2, 4);
}

void UnscrambleWireFrame(const uint8_t* wire, uint8_t* frame) {
  uint8_t words[12];
  WriteLe(words, ReadLe(wire) - kWireOffset0, 4);
  WriteLe(words + 4, ReadLe(wire + 7) - kWireOffset1, 4);
  WriteLe(words + 8, ReadLe(wire + 14) - kWireOffset2, 4);
  // The last two of the twelve bytes are the sender's zero padding and are dropped.
  std::memcpy(frame, words, kG729FrameBytes);
}

void* CreateG729Encoder() { return initBcg729EncoderChannel(0); }

void ReleaseG729Encoder(void* state) {
  if (state) closeBcg729EncoderChannel(static_cast<bcg729EncoderChannelContextStruct*>(state));
}

void* CreateG729Decoder() { return initBcg729DecoderChannel(); }

void ReleaseG729Decoder(void* state) {
  if (state) closeBcg729DecoderChannel(static_cast<bcg729DecoderChannelContextStruct*>(state));
}

void G729EncodeFrame(void* encoder, const int16_t* pcm, uint8_t* frame) {
  uint8_t length = 0;
  bcg729Encoder(static_cast<bcg729EncoderChannelContextStruct*>(encoder), pcm, frame, &length);
  // Without the speech detector every frame is a full 10-byte speech frame.
  if (length < kG729FrameBytes) std::memset(frame + length, 0, static_cast<size_t>(kG729FrameBytes - length));
}

void G729DecodeFrame(void* decoder, const uint8_t* frame, int16_t* pcm) {
  bcg729Decoder(static_cast<bcg729DecoderChannelContextStruct*>(decoder), frame, kG729FrameBytes, 0, 0, 0, pcm);
  // Only -32768 changes, by one step, which leaves a range symmetric about zero.
  for (int i = 0; i < kG729FrameSamples; ++i)
    if (pcm[i] < -32767) pcm[i] = -32767;
}

void G729ConcealFrame(void* decoder, int16_t* pcm) {
  // Use the stream's own decoder: with the erasure flag set it extrapolates from the frames it
  // decoded before.
  bcg729Decoder(static_cast<bcg729DecoderChannelContextStruct*>(decoder), nullptr, 0, 1, 0, 0, pcm);
  for (int i = 0; i < kG729FrameSamples; ++i)
    if (pcm[i] < -32767) pcm[i] = -32767;
}

}  // namespace zolu
