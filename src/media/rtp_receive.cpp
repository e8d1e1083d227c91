#include "media/rtp_receive.h"

#include <atomic>
#include <cstring>

#include "engine/phone_engine.h"
#include "platform/net/udp.h"

namespace zolu {

namespace {

constexpr int kMinimumPacket = 13;
constexpr int kPayloadMax = 8192;

template <typename T>
std::atomic_ref<T> Word(T& word) {
  return std::atomic_ref<T>(word);
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The first packet accepted from the peer fixes where our packets go: behind a
// NAT the source is the only address that reaches it.
void Latch(CallSession* s, const Playout* p) {
  if (p->sourceIp != engine.localIp) {
    int nat = 0;
    if (p->sourcePort != Word(s->peerRtpPort).load()) {
      Word(s->peerRtpPort).store(p->sourcePort);
      nat |= kNatPeerPortDiffers;
    }
    if (p->sourceIp != Word(s->peerRtpIp).load()) {
      Word(s->peerRtpIp).store(p->sourceIp);
      nat |= kNatPeerAddressDiffers;
    }
    Word(s->natFlags).store(nat);
    Word(s->peerMediaIp).store(p->sourceIp);
    Word(s->peerMediaPort).store(p->sourcePort);
  }
  Word(s->flags).fetch_or(kSessionPeerMediaLearned);
  Word(s->peerSsrc).store(p->ssrc);
}

}  // namespace

int ReceiveRtp(CallSession* s, Playout* p) {
  p->wake = 0;
  uint32_t ip = 0;
  uint16_t port = 0;
  int n = UdpReceiveFrom(p->socket, p->datagram, sizeof p->datagram, &ip, &port, kReceiveWaitMs);
  // Our descriptor outlives call control's close; the shut-down socket then
  // reads as empty datagrams or errors.
  if (n < 0 || (n == 0 && Word(s->rtpSocket).load() == 0)) {
    if (n != -2 && Word(s->rtpSocket).load() == 0) Word(s->mediaActive).store(0);
    return Word(s->mediaActive).load() ? -1 : 0;
  }
  p->length = n;
  p->sourceIp = ip;
  p->sourcePort = port;
  Word(s->lastRecvLength).store(n);
  if (!Word(s->mediaActive).load() || !Word(engine.running).load()) return 0;

  uint32_t wakeTime = Word(s->rtpWakeTime).load();
  if (n == 4 && std::memcmp(p->datagram, &wakeTime, 4) == 0) {
    p->wake = 1;
    return 1;
  }
  if (n < kMinimumPacket) return -1;

  uint32_t expected = Word(s->peerSsrc).load();
  if (expected != 0 && !s->rtpOnSipPort && ip != Word(s->peerRtpIp).load() && port != Word(s->peerRtpPort).load())
    return -1;

  const uint8_t* d = p->datagram;
  if ((d[0] >> 6) != 2) return -1;
  p->firstWord = Big32(d);
  p->headerLength = 12 + 4 * (d[0] & 0x0F);
  p->payloadType = d[1] & 0x7F;
  p->sequence = static_cast<uint16_t>(d[2] << 8 | d[3]);
  p->timestamp = Big32(d + 4);
  p->ssrc = Big32(d + 8);
  if (p->headerLength > n) return -1;

  if (expected != 0 && (Word(s->flags).load() & kSessionPeerMediaLearned)) {
    if (p->ssrc != expected) return -1;
  } else {
    Latch(s, p);
  }

  p->payload = d + p->headerLength;
  p->payloadLength = n - p->headerLength;
  if (p->payloadLength > kPayloadMax) return -1;
  if (!SequenceAccepted(p->sequence, s->lastRecvSeq)) return -1;
  // The codec's concealment of a gap runs before the packet after it decodes.
  uint16_t missing = static_cast<uint16_t>(p->sequence - s->lastRecvSeq - 1);
  p->concealed = s->lastRecvSeq != 0 && missing > 0 && missing <= kMaxConcealedPackets
                     ? ConcealLostPackets(p->payloadType, missing, &p->codecs, p->concealment)
                     : 0;
  p->decoded = DecodePayload(p->payloadType, p->payload, p->payloadLength, &p->codecs, p->decode);
  return p->decoded < 0 ? -1 : 1;
}

}  // namespace zolu
