#include "media/rtp_receive.h"

#include <atomic>
#include <cstring>

#include "engine/phone_engine.h"
#include "platform/net/udp.h"
#include "storage/codec_list.h"

namespace zolu {

namespace {

constexpr int kMinimumPacket = 13;
constexpr int kPayloadMax = 8192;
constexpr uint16_t kMaxDropout = 3000;
constexpr int kMaxMisorder = 100;

template <typename T>
std::atomic_ref<T> Word(T& word) {
  return std::atomic_ref<T>(word);
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A valid packet from a source not yet learned fixes where our packets go:
// behind a NAT the source is the only address that reaches the peer. Its
// numbers start a new run, whatever the stream before it had reached.
void Latch(CallSession* s, Playout* p) {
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
  s->lastRecvSeq = 0;
  p->probation = kNoProbation;
}

// Our codec for a received payload number: what the SDP negotiated, or our
// own numbers before anything was.
int ReceivedCodec(CallSession* s, int number) {
  if (Word(s->payloads.valid).load()) return Word(s->payloads.receive[number]).load();
  switch (number) {
    case kPayloadPcmu:
    case kPayloadGsm:
    case kPayloadPcma:
    case kPayloadCn:
    case kComfortNoiseAlt:
    case kPayloadG729Plain:
    case kPayloadEvent:
    case kPayloadG729:
      return number;
    default:
      return kNoPayload;
  }
}

// A G.711 packet decodes alone; the other codecs carry state from one
// packet to the next, which an old one decoded late would spoil.
bool DecodesAlone(int payloadType) { return payloadType == kPayloadPcmu || payloadType == kPayloadPcma; }

// RFC 3550's sequence rules: a step ahead of up to kMaxDropout is taken, and
// a larger jump only once the packet after it confirms it, so one stray
// number far ahead cannot move the window. A packet from just behind is
// dropped, unless the distance follows the network and it is one not seen
// yet that decodes alone: it is marked overtaken, and the playout puts it in
// its place if that has not been played.
bool SequenceInWindow(CallSession* s, Playout* p) {
  uint16_t last = s->lastRecvSeq;
  if (last == 0) return true;
  uint16_t delta = static_cast<uint16_t>(p->sequence - last);
  if (delta == 0) return false;
  if (delta < kMaxDropout) return true;
  uint16_t behind = static_cast<uint16_t>(last - p->sequence);
  if (p->state.adaptive && behind < kOvertakenWindow && DecodesAlone(p->payloadType) &&
      !(p->seenBehind >> behind & 1u)) {
    p->overtaken = 1;
    return true;
  }
  if (delta > 65536 - kMaxMisorder) return false;
  if (p->probation == p->sequence) {
    s->lastRecvSeq = 0;  // a new run: the jump is no loss
    p->probation = kNoProbation;
    return true;
  }
  p->probation = static_cast<uint16_t>(p->sequence + 1);
  return false;
}

}  // namespace

int ReceiveRtp(CallSession* s, Playout* p) {
  p->wake = 0;
  p->overtaken = 0;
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
  p->sequence = static_cast<uint16_t>(d[2] << 8 | d[3]);
  p->timestamp = Big32(d + 4);
  p->ssrc = Big32(d + 8);
  int end = n;
  if (d[0] & 0x10) {  // a header extension: its own length word says how long
    if (p->headerLength + 4 > n) return -1;
    p->headerLength += 4 + 4 * (d[p->headerLength + 2] << 8 | d[p->headerLength + 3]);
  }
  if (p->headerLength > n) return -1;
  if (d[0] & 0x20) {  // padding: the last byte counts it, itself included
    int padding = d[n - 1];
    if (padding == 0 || padding > n - p->headerLength) return -1;
    end -= padding;
  }
  p->payloadType = ReceivedCodec(s, d[1] & 0x7F);
  if (p->payloadType < 0) return -1;
  // An SSRC the SDP announced, or the one learned, is the only one taken.
  if (expected != 0 && p->ssrc != expected) return -1;

  p->payload = d + p->headerLength;
  p->payloadLength = end - p->headerLength;
  if (p->payloadLength > kPayloadMax) return -1;
  const bool learned = expected != 0 && (Word(s->flags).load() & kSessionPeerMediaLearned);
  if (learned && !SequenceInWindow(s, p)) return -1;
  // The codec's concealment of a gap runs before the packet after it decodes.
  uint16_t missing = static_cast<uint16_t>(p->sequence - s->lastRecvSeq - 1);
  p->concealed = !p->overtaken && s->lastRecvSeq != 0 && missing > 0 && missing <= kMaxConcealedPackets
                     ? ConcealLostPackets(p->payloadType, missing, &p->codecs, p->concealment)
                     : 0;
  p->decoded = DecodePayload(p->payloadType, p->payload, p->payloadLength, &p->codecs, p->decode);
  if (p->decoded < 0) return -1;
  // Only a packet that passed every check may move our audio to its source.
  if (!learned) Latch(s, p);
  return 1;
}

}  // namespace zolu
