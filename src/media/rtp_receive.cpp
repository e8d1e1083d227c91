// Reading one RTP datagram for a call's playout: the wake-up, the source
// filter, latching onto the peer's real address, the sequence check, decoding.
#include <atomic>
#include <cstring>

#include "engine/phone_engine.h"
#include "media/playback_ring.h"
#include "media/playout_thread.h"
#include "platform/net/udp.h"

namespace zolu {
namespace {

// A blocked receive is woken by the socket's shutdown, but a timeout keeps
// the thread looking at mediaActive even if it were not.
constexpr int kReceiveTimeoutMs = 200;

bool EngineStopping() {
  return !std::atomic_ref<int>(engine.running).load() || std::atomic_ref<int>(engine.shuttingDown).load();
}

uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

}  // namespace

int ReceiveRtp(CallSession* s, PlayoutContext* playout) {
  s->recvHeader.wakeUp = 0;
  int sock = std::atomic_ref<int>(s->rtpSocket).load();
  uint32_t ip = 0;
  uint16_t port = 0;
  int n = sock > 0 ? UdpReceiveFrom(sock, s->recvBuffer, sizeof s->recvBuffer, &ip, &port, kReceiveTimeoutMs) : -1;
  if (n == -2) return -1;
  if (n < 0) {
    if (std::atomic_ref<int>(s->rtpSocket).load() == 0) std::atomic_ref<int>(s->mediaActive).store(0);
    return -1;
  }
  s->lastRecvLength = n;
  s->recvIp = ip;
  s->recvPort = port;
  if (!std::atomic_ref<int>(s->mediaActive).load() || EngineStopping()) return 0;

  uint32_t wake = std::atomic_ref<uint32_t>(s->rtpWakeTime).load();
  if (n == 4 && std::memcmp(s->recvBuffer, &wake, 4) == 0) {
    s->recvHeader.wakeUp = 1;
    return 1;
  }
  if (n < 13) return -1;

  uint32_t expectedSsrc = std::atomic_ref<uint32_t>(s->peerSsrc).load();
  if (expectedSsrc != 0 && !s->rtpOnSipPort) {
    if (ip != std::atomic_ref<uint32_t>(s->peerRtpIp).load() &&
        port != std::atomic_ref<uint16_t>(s->peerRtpPort).load())
      return -1;
  }

  const uint8_t* b = s->recvBuffer;
  uint32_t first = Be32(b);
  if ((first >> 30) != 2) return -1;
  int headerLength = 12 + 4 * static_cast<int>((first >> 24) & 0x0F);
  uint32_t ssrc = Be32(b + 8);

  int& flags = s->flags;
  if (expectedSsrc != 0 && (std::atomic_ref<int>(flags).load() & kSessionPeerMediaLearned)) {
    if (ssrc != expectedSsrc) return -1;
  } else {
    if (ip != engine.localIp) {
      int nat = 0;
      if (port != std::atomic_ref<uint16_t>(s->peerRtpPort).load()) {
        std::atomic_ref<uint16_t>(s->peerRtpPort).store(port);
        nat |= kNatPeerPortDiffers;
      }
      if (ip != std::atomic_ref<uint32_t>(s->peerRtpIp).load()) {
        std::atomic_ref<uint32_t>(s->peerRtpIp).store(ip);
        nat |= kNatPeerAddressDiffers;
      }
      std::atomic_ref<int>(s->natFlags).store(nat);
      // From now on the sender answers the packets' real source.
      std::atomic_ref<uint32_t>(s->peerMediaIp).store(ip);
      std::atomic_ref<uint16_t>(s->peerMediaPort).store(port);
    }
    std::atomic_ref<int>(flags).fetch_or(kSessionPeerMediaLearned);
    std::atomic_ref<uint32_t>(s->peerSsrc).store(ssrc);
  }

  int payloadLength = n - headerLength;
  if (payloadLength < 0 || payloadLength > 8192) return -1;
  uint16_t sequence = static_cast<uint16_t>(first);
  if (!SequenceAccepted(sequence, s->lastRecvSeq)) return -1;

  int payloadType = static_cast<int>((first >> 16) & 0x7F);
  int decoded = DecodePayload(payloadType, b + headerLength, payloadLength, &playout->codecs, playout->decode);
  if (decoded < 0) return -1;
  playout->decoded = decoded;
  s->recvHeader.firstWord = first;
  s->recvHeader.timestamp = Be32(b + 4);
  s->recvHeader.ssrc = ssrc;
  s->recvHeader.headerLength = headerLength;
  s->recvHeader.payloadLength = payloadLength;
  return 1;
}

}  // namespace zolu
