// Any run of file-transfer datagrams from three addresses at both ends of a
// transfer: the acceptance rules, the peer check and the sender's window. The
// receiver learns its sender only from the offering machine and keeps it; the
// sender never counts more acknowledged bytes than it sent.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/call_session.h"
#include "messaging/file_transfer_packet.h"
#include "messaging/file_transfer_socket.h"
#include "messaging/file_transfer_window.h"
#include "platform/threads.h"

namespace {

using namespace zolu;

const uint32_t kSdpIp = htonl(0x7F000001);
const uint32_t kInviteIp = htonl(0x7F000002);
const uint32_t kStranger = htonl(0x7F000003);
// 20097 bytes: twenty full pieces of 1004 and a last one of 17, so the short final piece is
// exercised too.
constexpr int32_t kFileSize = 20 * 1004 + 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CallSession* receiver = new CallSession();
  static CallSession* sender = new CallSession();
  static CriticalSection* lock = new CriticalSection();
  std::memset(static_cast<void*>(receiver), 0, sizeof *receiver);
  std::memset(static_cast<void*>(sender), 0, sizeof *sender);
  receiver->peerRtpIp = receiver->peerMediaIp = kSdpIp;
  receiver->peerRtpPort = 40000;
  // The INVITE's address differs from the SDP's, so the receiver can be approached from either
  // before it has learned its sender.
  receiver->peerIp = kInviteIp;
  receiver->transfer.fileSize = kFileSize;
  // The sender knows its transfer ID from the start; the receiver's stays 0 until it has learned
  // one, which the check below relies on.
  sender->transferId = 0x5E4D;
  sender->peerRtpIp = sender->peerMediaIp = kSdpIp;
  sender->peerRtpPort = 40002;
  sender->transfer.fileSize = kFileSize;
  sender->transfer.lock = lock;
  InitSendWindow(sender->transfer);
  uint32_t now = 1000, sentBytes = 0, nextOffset = 0;

  uint32_t learnedIp = 0;
  uint16_t learnedPort = 0;
  while (size >= 2) {
    // For example, control 0x36 is a datagram from the stranger (2), port 40001, to the sender
    // (0x10), with the clock moved on by 300. The top three bits can advance it by up to 2100.
    const uint8_t control = data[0];
    size_t n = data[1];
    data += 2;
    size -= 2;
    if (n > size) n = size;
    const uint32_t ips[] = {kSdpIp, kInviteIp, kStranger, kSdpIp};
    const uint32_t ip = ips[control & 3];
    const uint16_t port = static_cast<uint16_t>(40000 + ((control >> 2) & 3));
    CallSession* side = (control & 0x10) ? sender : receiver;
    now += (control >> 5) * 300u;

    TransferHeader h{};
    if (AcceptTransferPacket(data, static_cast<int>(n), side->transfer.fileSize, &h) == 0) {
      if (h.offset + h.length > static_cast<uint32_t>(kFileSize)) std::abort();
      if (CheckTransferPeer(side, h, ip, port, side == receiver) == 0) {
        if (side == receiver) {
          if (ip != kSdpIp && ip != kInviteIp) std::abort();
          // A nonzero transfer ID shows that the receiver has just taken this source as its
          // sender. From then on, a packet accepted from another address or port is an error.
          if (learnedIp == 0 && receiver->transferId != 0) {
            learnedIp = ip;
            learnedPort = port;
          } else if (learnedIp != 0 && (ip != learnedIp || port != learnedPort)) {
            std::abort();
          }
        } else if (h.type == kPacketAck) {
          ReleaseAckedEntry(sender->transfer, h.offset, h.length, now);
        }
      }
    }
    // The sender goes on sending while its window lets it.
    while (nextOffset < static_cast<uint32_t>(kFileSize) && SendWindowOpen(sender->transfer)) {
      // At offset 20080 only 17 bytes remain, so the last piece is 17 long and the loop then ends.
      uint32_t length = static_cast<uint32_t>(kFileSize) - nextOffset < 1004 ? kFileSize - nextOffset : 1004;
      if (!TakeSendEntry(sender->transfer, nextOffset, length, now)) break;
      nextOffset += length;
      sentBytes += length;
    }
    ResendItem resend[kMaxWindow];
    int count = CollectResends(sender->transfer, now, resend, static_cast<int>(kMaxWindow));
    if (count < 0 || count > static_cast<int>(kMaxWindow)) std::abort();
    // Resends are not added to sentBytes, so a repeated acknowledgement that was counted twice
    // could push bytesAcked past it. The first datagram is handled before anything is sent, so an
    // early acknowledgement meets an empty window.
    if (sender->transfer.bytesAcked > sentBytes || InFlightCount(sender->transfer) > static_cast<int>(kMaxWindow))
      std::abort();
    data += n;
    size -= n;
  }
  return 0;
}
