/*
 * Picks a codec by payload type to turn a chunk of samples into payload bytes, and received bytes
 * back into samples. Encoding draws on states shared by the whole phone, with a per-pass cache so
 * that several calls can send the same chunk; decoding uses states owned by one playout and made
 * when a packet first needs them. Both G.729 payload types go through the same encoder and, within
 * a playout, the same decoder. Lost packets must be concealed before the packet after them is
 * decoded, because both steps advance that decoder.
 */
#include "media/payload_codec.h"

#include <cstring>

#include "engine/phone_engine.h"
#include "media/dtmf_synth.h"
#include "media/g711.h"
#include "media/g729_codec.h"
#include "media/gsm_codec.h"
#include "media/telephone_event.h"
#include "storage/codec_list.h"

namespace zolu {

namespace {

// Touched by the capture thread only, once start-up has created it.
void* g_g729Encoder = nullptr;

// A failed creation leaves the pointer null, so the next call tries again. The check takes no
// lock.
void* SharedGsmEncoder() {
  if (!engine.mediaShared) engine.mediaShared = CreateGsmState();
  return engine.mediaShared;
}

void* SharedG729Encoder() {
  if (!g_g729Encoder) g_g729Encoder = CreateG729Encoder();
  return g_g729Encoder;
}

int EncodeGsm(const int16_t* pcm, uint8_t* out, ChunkEncodeCache* cache) {
  // The cache does not compare pcm: while the flag is set, the stored bytes are returned whatever
  // samples are passed.
  if (cache && cache->gsmValid) {
    std::memcpy(out, cache->gsm, kGsmChunkBytes);
    return kGsmChunkBytes;
  }
  void* state = SharedGsmEncoder();
  if (!state) return -1;
  // The second half continues from the state the first half left, so the two calls must stay in
  // this order.
  GsmEncodeFrame(state, pcm, out);
  GsmEncodeFrame(state, pcm + kGsmFrameSamples, out + kGsmFrameBytes);
  if (cache) {
    std::memcpy(cache->gsm, out, kGsmChunkBytes);
    cache->gsmValid = 1;
  }
  return kGsmChunkBytes;
}

int EncodeG729(const int16_t* pcm, uint8_t* out, ChunkEncodeCache* cache) {
  if (cache && cache->g729Valid) {
    std::memcpy(out, cache->g729, kG729ChunkBytes);
    return kG729ChunkBytes;
  }
  void* state = SharedG729Encoder();
  if (!state) return -1;
  // Four frames: samples 0, 80, 160 and 240 go to bytes 0, 18, 36 and 54 of the payload.
  for (int i = 0; i < kChunkSamples / kG729FrameSamples; ++i) {
    uint8_t frame[kG729FrameBytes];
    G729EncodeFrame(state, pcm + i * kG729FrameSamples, frame);
    ScrambleWireFrame(frame, out + i * kG729WireBytes);
  }
  if (cache) {
    std::memcpy(cache->g729, out, kG729ChunkBytes);
    cache->g729Valid = 1;
  }
  return kG729ChunkBytes;
}

// The plain frames come from the same encoder state as the wire frames, so a
// pass serving both kinds of call encodes once and unwraps the wire frames.
int EncodeG729Plain(const int16_t* pcm, uint8_t* out, ChunkEncodeCache* cache) {
  // The wire form needs 72 bytes while the caller's buffer may hold just 40, so it is built here
  // first.
  uint8_t wire[kG729ChunkBytes];
  if (EncodeG729(pcm, wire, cache) < 0) return -1;
  for (int i = 0; i < kChunkSamples / kG729FrameSamples; ++i)
    UnscrambleWireFrame(wire + i * kG729WireBytes, out + i * kG729FrameBytes);
  return kG729PlainChunkBytes;
}

// Whole frames only, at least one, and the result below the decode limit.
int FrameCount(int length, int frameBytes, int frameSamples) {
  if (length <= 0 || length % frameBytes != 0) return -1;
  int frames = length / frameBytes;
  // For GSM, 99 frames give 15840 samples and pass; 100 give exactly 16000 and are refused.
  if (frames * frameSamples >= kDecodeLimit) return -1;
  return frames;
}

int DecodeGsm(const uint8_t* data, int length, PlayoutCodecs* codecs, int16_t* out) {
  int frames = FrameCount(length, kGsmFrameBytes, kGsmFrameSamples);
  if (frames < 0) return -1;
  // Created after the length check, so a refused packet costs no state.
  if (!codecs->gsm) codecs->gsm = CreateGsmState();
  if (!codecs->gsm) return -1;
  for (int i = 0; i < frames; ++i)
    GsmDecodeFrame(codecs->gsm, data + i * kGsmFrameBytes, out + i * kGsmFrameSamples);
  return frames * kGsmFrameSamples;
}

int DecodeG729(const uint8_t* data, int length, PlayoutCodecs* codecs, int16_t* out) {
  int frames = FrameCount(length, kG729WireBytes, kG729FrameSamples);
  if (frames < 0) return -1;
  if (!codecs->g729) codecs->g729 = CreateG729Decoder();
  if (!codecs->g729) return -1;
  for (int i = 0; i < frames; ++i) {
    uint8_t frame[kG729FrameBytes];
    UnscrambleWireFrame(data + i * kG729WireBytes, frame);
    G729DecodeFrame(codecs->g729, frame, out + i * kG729FrameSamples);
  }
  return frames * kG729FrameSamples;
}

int DecodeG729Plain(const uint8_t* data, int length, PlayoutCodecs* codecs, int16_t* out) {
  int frames = FrameCount(length, kG729FrameBytes, kG729FrameSamples);
  if (frames < 0) return -1;
  // The same slot as the wire format, so a stream that switches between the two types keeps its
  // decoder history.
  if (!codecs->g729) codecs->g729 = CreateG729Decoder();
  if (!codecs->g729) return -1;
  for (int i = 0; i < frames; ++i)
    G729DecodeFrame(codecs->g729, data + i * kG729FrameBytes, out + i * kG729FrameSamples);
  return frames * kG729FrameSamples;
}

}  // namespace

int ConcealLostPackets(int payload, int packets, PlayoutCodecs* codecs, int16_t* out) {
  if ((payload != kPayloadG729 && payload != kPayloadG729Plain) || !codecs->g729 || packets <= 0) return 0;
  // A gap of 5 packets is cut to 3: 12 frames, 960 samples. Callers must go by the returned count,
  // not by the gap.
  if (packets > kMaxConcealedPackets) packets = kMaxConcealedPackets;
  int frames = packets * kChunkSamples / kG729FrameSamples;
  for (int i = 0; i < frames; ++i) G729ConcealFrame(codecs->g729, out + i * kG729FrameSamples);
  return frames * kG729FrameSamples;
}

namespace {

int DecodeEvent(const uint8_t* data, int length, int16_t* out) {
  TelephoneEvent event;
  if (ReadTelephoneEvent(data, length, &event) < 0) return -1;
  if (event.duration == 0 || event.duration >= static_cast<uint32_t>(kDecodeLimit) || event.event > 11) return -1;
  // A sender reports the duration up to the start of the chunk it sends, so
  // until the next report or the end the key sounds on for one chunk more;
  // the next packet writes its own tone over that part.
  int samples = static_cast<int>(event.duration) + (event.end ? 0 : kChunkSamples);
  // A duration of 15900 without the end flag would need 16220 samples, more than out holds.
  if (samples > kDecodeLimit) samples = kDecodeLimit;
  // The tone is rendered from its start for each report, so a longer report repeats the earlier
  // samples and continues in phase.
  if (SynthesizeDtmf(event.event, kEventPlayAmplitude, out, samples * 2, event.end, 8000) < 0) return -1;
  // The extra chunk is not counted: duration 640 without the end flag writes 960 samples but
  // returns 640.
  return static_cast<int>(event.duration);
}

}  // namespace

void InvalidateEncodeCache(ChunkEncodeCache* cache) {
  cache->gsmValid = 0;
  cache->g729Valid = 0;
}

void ReleasePlayoutCodecs(PlayoutCodecs* codecs) {
  ReleaseGsmState(codecs->gsm);
  ReleaseG729Decoder(codecs->g729);
  // With the slots null, a later decode creates new states instead of using released ones.
  codecs->gsm = nullptr;
  codecs->g729 = nullptr;
}

int CreateSharedEncoders() {
  bool ok = SharedGsmEncoder() != nullptr;
  // The call stands before && so that the G.729 encoder is still created when the GSM one failed.
  ok = SharedG729Encoder() != nullptr && ok;
  return ok ? 0 : -1;
}

// No encode may be running, since nothing here locks the states.
void ReleaseSharedEncoders() {
  ReleaseGsmState(engine.mediaShared);
  engine.mediaShared = nullptr;
  ReleaseG729Encoder(g_g729Encoder);
  g_g729Encoder = nullptr;
}

// out needs room for 320 bytes, the largest payload. The G.711 cases keep no state, so they bypass
// the cache.
int EncodeChunk(int payload, const int16_t* pcm, uint8_t* out, ChunkEncodeCache* cache) {
  switch (payload) {
    case kPayloadPcmu:
      EncodeUlaw(pcm, kChunkSamples, out);
      return kChunkSamples;
    case kPayloadPcma:
      EncodeAlaw(pcm, kChunkSamples, out);
      return kChunkSamples;
    case kPayloadGsm:
      return EncodeGsm(pcm, out, cache);
    case kPayloadG729:
      return EncodeG729(pcm, out, cache);
    case kPayloadG729Plain:
      return EncodeG729Plain(pcm, out, cache);
    case kPayloadCn:
      out[0] = kComfortNoiseLevel;
      return 1;
    default:
      return -1;
  }
}

int DecodePayload(int payload, const uint8_t* data, int length, PlayoutCodecs* codecs, int16_t* out) {
  switch (payload) {
    case kPayloadPcmu:
    case kPayloadPcma:
      // An empty payload carries no audio; a negative length is a header
      // that claims more than the datagram holds.
      if (length <= 0 || length >= kDecodeLimit) return -1;
      if (payload == kPayloadPcmu)
        DecodeUlaw(data, length, out);
      else
        DecodeAlaw(data, length, out);
      // One byte per sample, so the length is also the sample count.
      return length;
    case kPayloadGsm:
      return DecodeGsm(data, length, codecs, out);
    case kPayloadG729:
      return DecodeG729(data, length, codecs, out);
    case kPayloadG729Plain:
      return DecodeG729Plain(data, length, codecs, out);
    case kPayloadCn:
    case kComfortNoiseAlt:
      // 0 accepts the packet without writing samples, unlike the -1 of a refusal; the level byte
      // is not read.
      return length == 1 ? 0 : -1;
    case kPayloadEvent:
      return DecodeEvent(data, length, out);
    default:
      return -1;
  }
}

}  // namespace zolu
