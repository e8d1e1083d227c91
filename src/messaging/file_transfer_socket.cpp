#include "messaging/file_transfer_socket.h"

#include <atomic>
#include <cstring>

#include "messaging/media_port.h"
#include "platform/clock.h"
#include "platform/net/udp.h"

namespace zolu {
namespace {

// The threads wake this often even when nothing arrives, to see a stop.
constexpr int kReceiveWakeMs = 100;
// Room for a full send window in flight plus the Acks.
constexpr int kSocketBuffer = 1 << 20;

uint32_t TransferIdOf(const CallSession* s) {
  return std::atomic_ref<uint32_t>(const_cast<CallSession*>(s)->transferId).load(std::memory_order_relaxed);
}

}  // namespace

int OpenTransferSocket(CallSession* s) {
  if (s->rtpSocket <= 0) {
    uint16_t port = 0;
    int sock = OpenMediaSocket(&port);
    if (sock < 0) return -1;
    s->rtpSocket = sock;
    s->rtpPort = port;
  }
  // EndSession closes the session's descriptor while the threads may still be
  // inside a receive; with their own descriptor the number cannot be reused
  // under them, and the shutdown that comes with the close still wakes them.
  int own = UdpDuplicate(s->rtpSocket);
  if (own < 0) return -1;
  UdpSetReceiveTimeout(own, kReceiveWakeMs);
  UdpSetBufferSize(own, kSocketBuffer);
  s->transfer.transferSocket = own;
  return 0;
}

void TransferPeer(const CallSession* s, uint32_t* ip, uint16_t* port) {
  CallSession* m = const_cast<CallSession*>(s);
  *ip = std::atomic_ref<uint32_t>(m->peerRtpIp).load(std::memory_order_relaxed);
  *port = std::atomic_ref<uint16_t>(m->peerRtpPort).load(std::memory_order_relaxed);
}

int SendTransferPacket(CallSession* s, const TransferHeader& h, const void* payload, uint32_t ip, uint16_t port) {
  uint8_t packet[kTransferHeader + kTransferChunk];
  if (h.length > kTransferChunk) return -1;
  EncodeTransferHeader(h, packet);
  uint32_t n = kTransferHeader;
  if (payload && h.length) {
    std::memcpy(packet + kTransferHeader, payload, h.length);
    n += h.length;
  }
  return UdpSendTo(s->transfer.transferSocket, packet, n, ip, port);
}

int SendTransferReply(CallSession* s, const uint8_t* received, int type, bool ownId, uint32_t ip, uint16_t port) {
  uint8_t reply[kTransferHeader];
  std::memcpy(reply, received, kTransferHeader);
  reply[0] = static_cast<uint8_t>(type * 8 + 2);
  if (ownId) {
    uint32_t id = TransferIdOf(s);
    for (int i = 0; i < 4; ++i) reply[4 + i] = static_cast<uint8_t>(id >> (8 * i));
  }
  // Every reply is a bare header, whatever the size of the datagram answered:
  // a large datagram must not buy a large answer.
  return UdpSendTo(s->transfer.transferSocket, reply, kTransferHeader, ip, port);
}

int CheckTransferPeer(CallSession* s, const TransferHeader& h, uint32_t ip, uint16_t port, bool receivingSide) {
  uint32_t expected = TransferIdOf(s);
  bool started = std::atomic_ref<uint32_t>(s->transfer.stateFlags).load() & kTransferStarted;
  if (expected != 0 && (h.transferId != 0 || receivingSide || started)) {
    uint32_t peerIp;
    uint16_t peerPort;
    TransferPeer(s, &peerIp, &peerPort);
    if (ip != peerIp || port != peerPort) return -1;
    return h.transferId == expected ? 0 : -1;
  }
  // The receiver learns its sender only from the machine the offer came from or
  // named for its media: a NAT may change the port, not the address.
  if (receivingSide && ip != s->peerMediaIp && ip != s->peerIp) return -1;
  std::atomic_ref<uint32_t>(s->peerRtpIp).store(ip, std::memory_order_relaxed);
  std::atomic_ref<uint16_t>(s->peerRtpPort).store(port, std::memory_order_relaxed);
  // The receiver's early Probe teaches a sender where the receiver is, not a new
  // identifier: the receiver may already hold the sender's own from its first Probe,
  // and would then drop everything sent under 0 while its answer to that Probe is
  // lost — neither side would ever send again.
  if (receivingSide || expected == 0) std::atomic_ref<uint32_t>(s->transferId).store(h.transferId, std::memory_order_relaxed);
  return 0;
}

int ReceiveTransferPacket(CallSession* s, uint8_t* buffer, int capacity, bool receivingSide, TransferHeader* h,
                          uint32_t* ip, uint16_t* port) {
  int n = UdpReceiveFrom(s->transfer.transferSocket, buffer, static_cast<size_t>(capacity), ip, port, -1);
  if (n == -2) return -1;
  if (n <= 0) {
    // A receive error, or the socket shut down under a stopping side: no spin.
    SleepMs(1);
    return -1;
  }
  if (AcceptTransferPacket(buffer, n, s->transfer.fileSize, h) < 0) return -1;
  if (CheckTransferPeer(s, *h, *ip, *port, receivingSide) < 0) return -1;
  return n;
}

}  // namespace zolu
