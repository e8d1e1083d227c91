#include "media/rtp_send.h"

#include <atomic>
#include <cstring>

#include "engine/phone_engine.h"
#include "platform/net/udp.h"
#include "storage/codec_list.h"

namespace zolu {

namespace {

constexpr uint32_t kPaddingExtension = 0x30u << 24;
constexpr uint32_t kPayloadBits = 0x007F0000u;
constexpr uint32_t kMarkerBit = 0x00800000u;

template <typename T>
T Load(T& word) {
  return std::atomic_ref<T>(word).load(std::memory_order_relaxed);
}

void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

const int16_t kSilentChunk[kChunkSamples] = {};

// What one call sends in a pass: our codec (for audio), the number on the
// wire, or -1 when the call sends nothing in this pass.
struct Choice {
  int codec;
  int wire;
};

Choice ChoosePayload(CallSession* s, const SendPass& pass) {
  const RtpPayloadMap& m = s->payloads;
  const bool negotiated = Load(m.valid) != 0;
  if (negotiated && Load(m.held)) return {-1, -1};
  const int own = SessionPayload(s);  // the header keeps the number the peer gave
  const int codec = negotiated ? Load(m.send) : own;
  switch (pass.kind) {
    case kPassAudio:
      return {codec, own};
    case kPassComfortNoise:
      if (!negotiated) return {kPayloadComfortNoise, kPayloadComfortNoise};
      // Without comfort noise agreed (RFC 3389), silence in the call's codec keeps the peer hearing from us.
      if (Load(m.comfortNoise) < 0) return {codec, own};
      return {kPayloadComfortNoise, Load(m.comfortNoise)};
    case kPassEvent:
      if (!negotiated) return {kPayloadTelephoneEvent, kPayloadTelephoneEvent};
      return {kPayloadTelephoneEvent, Load(m.event)};
    default:
      return {-1, -1};
  }
}

// Payload bytes after the header for this pass, or -1 when the slot cannot
// send it (a payload we have no encoder for).
int ComposePayload(CallSession* s, const SendPass& pass, int codec) {
  uint8_t* body = s->rtpPacket + kRtpHeaderBytes;
  switch (codec) {
    case kPayloadComfortNoise:
      body[0] = kComfortNoiseLevel;
      return 1;
    case kPayloadTelephoneEvent:
      for (int i = 0; i < 4; ++i) body[i] = pass.event[i];
      return 4;
    default:
      return EncodeChunk(codec, pass.kind == kPassAudio ? pass.chunk : kSilentChunk, body, pass.cache);
  }
}

int SendPacket(CallSession* s, int length) {
  s->rtpPacketLength = length;
  int sock = s->rtpOnSipPort ? engine.sipSocket : Load(s->rtpSocket);
  return sock > 0 ? UdpSendTo(sock, s->rtpPacket, static_cast<size_t>(length), Load(s->peerRtpIp), Load(s->peerRtpPort))
                  : -1;
}

// A peer that asked for 20 ms packets gets each chunk's audio as two: every
// codec here codes the chunk's first half into the first half of its bytes.
int SendAudioHalves(CallSession* s, int wire, uint32_t timestamp, int bytes) {
  int half = bytes / 2;
  uint8_t* body = s->rtpPacket + kRtpHeaderBytes;
  uint8_t second[kRtpPacketSize];
  std::memcpy(second, body + half, static_cast<size_t>(bytes - half));
  ComposeRtpHeader(s, wire, timestamp);
  s->rtpPayloadLength = half;
  if (SendPacket(s, kRtpHeaderBytes + half) < 0) return -1;
  std::memcpy(body, second, static_cast<size_t>(bytes - half));
  ComposeRtpHeader(s, wire, timestamp + kChunkSamples / 2);
  s->rtpPayloadLength = bytes - half;
  return SendPacket(s, kRtpHeaderBytes + bytes - half);
}

}  // namespace

int SessionPayload(const CallSession* session) { return static_cast<int>((session->rtpHeader & kPayloadBits) >> 16); }

int ComposeRtpHeader(CallSession* s, int payload, uint32_t timestamp, bool mark) {
  uint32_t own = s->rtpHeader & kPayloadBits;
  uint32_t sequence = (s->rtpHeader + 1) & 0xFFFFu;
  uint32_t first = s->rtpHeader & 0xFF000000u & ~kPaddingExtension;
  uint32_t marker = mark || payload != s->lastSentPayload ? kMarkerBit : 0;
  uint32_t word = first | marker | (static_cast<uint32_t>(payload & 0x7F) << 16) | sequence;
  s->rtpTimestamp = timestamp;
  PutBig32(s->rtpPacket, word);
  PutBig32(s->rtpPacket + 4, timestamp);
  PutBig32(s->rtpPacket + 8, s->ssrc);
  s->lastSentPayload = payload;
  s->rtpHeader = first | own | sequence;
  return kRtpHeaderBytes;
}

bool SendEligible(const CallSession* session) {
  CallSession* s = const_cast<CallSession*>(session);
  return s->kind == kSessionCall && Load(s->mediaActive) && !(Load(s->flags) & kSessionNoMediaToSend) &&
         Load(s->peerMediaPort) && Load(s->peerMediaIp) && s->rtpPort;
}

int RunSendPass(SendPass* pass) {
  if (pass->cache) InvalidateEncodeCache(pass->cache);
  int sent = 0;
  for (CallSession& s : sessions) {
    if (!SendEligible(&s)) continue;
    int r;
    if (pass->kind == kPassKeepAlive) {
      r = SendPacket(&s, 0);
    } else {
      Choice c = ChoosePayload(&s, *pass);
      if (c.wire < 0) continue;
      int bytes = ComposePayload(&s, *pass, c.codec);
      if (bytes < 0) continue;
      bool audio = c.codec != kPayloadComfortNoise && c.codec != kPayloadTelephoneEvent;
      if (audio && Load(s.payloads.valid) && Load(s.payloads.ptime) < kChunkMs) {
        r = SendAudioHalves(&s, c.wire, pass->timestamp, bytes);
      } else {
        ComposeRtpHeader(&s, c.wire, pass->timestamp, pass->kind == kPassEvent && pass->eventStart);
        s.rtpPayloadLength = bytes;
        r = SendPacket(&s, kRtpHeaderBytes + bytes);
      }
    }
    if (r < 0) {
      if (Load(s.rtpSocket) == 0) std::atomic_ref<int>(s.mediaActive).store(0);
    } else {
      ++sent;
    }
    if (std::atomic_ref<int>(engine.mediaSessions).load() <= 0) break;
  }
  return sent;
}

}  // namespace zolu
