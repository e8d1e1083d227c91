#include "media/rtp_send.h"

#include <atomic>

#include "engine/phone_engine.h"
#include "platform/net/udp.h"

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

// Payload bytes after the header for this pass, or -1 when the slot cannot
// send it (a payload we have no encoder for).
int ComposePayload(CallSession* s, const SendPass& pass, int payload) {
  uint8_t* body = s->rtpPacket + kRtpHeaderBytes;
  switch (pass.kind) {
    case kPassAudio:
      return EncodeChunk(payload, pass.chunk, body, pass.cache);
    case kPassComfortNoise:
      body[0] = kComfortNoiseLevel;
      return 1;
    case kPassEvent:
      for (int i = 0; i < 4; ++i) body[i] = pass.event[i];
      return 4;
    default:
      return 0;
  }
}

}  // namespace

int SessionPayload(const CallSession* session) { return static_cast<int>((session->rtpHeader & kPayloadBits) >> 16); }

int ComposeRtpHeader(CallSession* s, int payload, uint32_t timestamp) {
  uint32_t own = s->rtpHeader & kPayloadBits;
  uint32_t sequence = (s->rtpHeader + 1) & 0xFFFFu;
  uint32_t first = s->rtpHeader & 0xFF000000u & ~kPaddingExtension;
  uint32_t marker = payload != s->lastSentPayload ? kMarkerBit : 0;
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
    int length = 0;
    if (pass->kind != kPassKeepAlive) {
      int payload = pass->kind == kPassAudio            ? SessionPayload(&s)
                    : pass->kind == kPassComfortNoise ? kPayloadComfortNoise
                                                      : kPayloadTelephoneEvent;
      int bytes = ComposePayload(&s, *pass, payload);
      if (bytes < 0) continue;
      ComposeRtpHeader(&s, payload, pass->timestamp);
      s.rtpPayloadLength = bytes;
      length = kRtpHeaderBytes + bytes;
    }
    s.rtpPacketLength = length;
    int sock = s.rtpOnSipPort ? engine.sipSocket : Load(s.rtpSocket);
    int r = sock > 0 ? UdpSendTo(sock, s.rtpPacket, static_cast<size_t>(length), Load(s.peerRtpIp), Load(s.peerRtpPort))
                     : -1;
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
