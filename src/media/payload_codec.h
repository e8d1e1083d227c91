// Every RTP payload the phone sends and accepts: one 40 ms chunk in, one
// packet's payload out, and back.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kChunkSamples = 320;  // 40 ms at 8000 Hz
// A packet that would decode to this many samples or more is refused.
constexpr int kDecodeLimit = 16000;
// The one byte of a comfort-noise packet we send: -70 dBov.
constexpr uint8_t kComfortNoiseLevel = 70;
constexpr int kComfortNoiseAlt = 19;  // the payload number older peers use for CN

constexpr int kGsmChunkBytes = 66;
constexpr int kG729ChunkBytes = 72;
constexpr int kG729PlainChunkBytes = 40;

// The capture thread's cache of one send pass. GSM and G.729 each have one
// encoder state for the whole phone; encoding the same chunk again for a second
// call would move that state on twice, so the first call served encodes and
// the others copy. Invalidate it at the start of every pass.
struct ChunkEncodeCache {
  uint8_t gsm[kGsmChunkBytes];
  int gsmValid;
  uint8_t g729[kG729ChunkBytes];
  int g729Valid;
};
void InvalidateEncodeCache(ChunkEncodeCache* cache);

// The decoder states of one playout, created on the first packet of their
// payload and released when the playout ends. Zero-initialise it.
struct PlayoutCodecs {
  void* gsm;
  void* g729;
};
void ReleasePlayoutCodecs(PlayoutCodecs* codecs);

// The phone's two encoder states: GSM in engine.mediaShared and the G.729
// encoder, both created once at start-up. 0, or -1 when memory is short (the
// encoder is then created on first use).
int CreateSharedEncoders();
void ReleaseSharedEncoders();

// 320 samples -> the payload for payload type 0, 8 (320 bytes), 3 (66 bytes),
// 120 (72 bytes), 18 (40 bytes) or 13 (the 1-byte noise level). Returns the byte count, or -1
// for a payload we do not send or an encoder state that cannot be had.
// cache may be nullptr.
int EncodeChunk(int payload, const int16_t* pcm, uint8_t* out, ChunkEncodeCache* cache);

// One received payload -> samples in out, which holds kDecodeLimit samples.
// Returns the sample count (0 for comfort noise), or -1 when the packet is
// refused: a payload type not in the table, a length outside its rule, a
// telephone event outside 0..11 or of duration 0 or 16000 and more, or a
// decoder state that cannot be had.
int DecodePayload(int payload, const uint8_t* data, int length, PlayoutCodecs* codecs, int16_t* out);

// Packets lost just before one of this payload: a codec with concealment of
// its own (G.729) fills their samples and moves its state on, so the packet
// that follows decodes as it would have. At most kMaxConcealedPackets packets.
// Samples written (packets * 320), 0 for a payload without it or nothing to go on.
constexpr int kMaxConcealedPackets = 3;
int ConcealLostPackets(int payload, int packets, PlayoutCodecs* codecs, int16_t* out);

}  // namespace zolu
