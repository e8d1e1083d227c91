// The sending side: the sender loop (probes, new chunks, resends, End) and the
// control receiver that reads the receiver's answers.
#include <atomic>

#include "messaging/file_transfer.h"
#include "messaging/file_transfer_file.h"
#include "messaging/file_transfer_socket.h"
#include "messaging/file_transfer_threads.h"
#include "messaging/file_transfer_window.h"
#include "platform/clock.h"

namespace zolu {
namespace {

constexpr int kProbeEveryMs = 200;
constexpr uint32_t kEndEveryMs = 100;
constexpr int kIdleWaitMs = 500;
constexpr int kControlBuffer = 4095;

template <typename T>
std::atomic_ref<T> Word(T& field) {
  return TransferWord(field);
}

// Builds a header with the transfer's identifier. The sequence is the current count of Data
// packets, so Probes, Resends and End repeat it without raising it.
TransferHeader Header(CallSession* s, int type, uint32_t offset, uint32_t length) {
  TransferHeader h{};
  h.type = type;
  h.headerLength = kTransferHeader;
  h.transferId = Word(s->transferId).load(std::memory_order_relaxed);
  h.sequence = Word(s->transfer.dataPackets).load(std::memory_order_relaxed);
  h.offset = offset;
  h.length = length;
  return h;
}

int SendToPeer(CallSession* s, const TransferHeader& h, const void* payload) {
  uint32_t ip;
  uint16_t port;
  TransferPeer(s, &ip, &port);
  if (!port) return 0;  // no address yet: the receiver's Probes will bring one
  return SendTransferPacket(s, h, payload, ip, port);
}

// Result: 0 sent, -1 socket error, -2 the file could not be read.
int SendChunk(CallSession* s, int type, uint32_t offset, uint32_t length, uint8_t* buffer) {
  // A zero length skips the read, which lets an empty file go out as one bare Data header.
  if (length && ReadChunk(s->transfer.fileHandle, offset, buffer, length) < 0) return -2;
  return SendToPeer(s, Header(s, type, offset, length), buffer) < 0 ? -1 : 0;
}

// The sending side's only reader. It never sends file data; it turns answers into state flags and
// released entries, and wakes the sender loop to act on them.
void RunControlReceiver(CallSession* s) {
  FileTransfer& t = s->transfer;
  uint8_t buffer[kControlBuffer];
  while (Word(t.active).load() && TransferRuns(s)) {
    uint32_t ip;
    uint16_t port;
    TransferHeader h;
    if (ReceiveTransferPacket(s, buffer, sizeof buffer, false, &h, &ip, &port) < 0) continue;
    uint32_t peerIp;
    uint16_t peerPort;
    // Read after the peer check, which may just have learned this address from the same datagram.
    TransferPeer(s, &peerIp, &peerPort);
    switch (h.type) {
      case kPacketProbe:
        SetTransferFlags(t, kTransferPeerProbeSeen);
        // The sender's own identifier goes in because an early Probe may still carry 0.
        SendTransferReply(s, buffer, kPacketProbeReply, true, peerIp, peerPort);
        break;
      case kPacketProbeReply:
        // A ProbeReply has two meanings: before the End it answers a Probe and starts the
        // transfer, after the End it confirms completion.
        if (TransferFlags(t) & kTransferEndSent) {
          SetTransferFlags(t, kTransferComplete);
        } else {
          SetTransferFlags(t, kTransferStarted);
          SendTransferReply(s, buffer, kPacketStart, true, peerIp, peerPort);
        }
        break;
      case kPacketAck:
        // A released entry can make room for a new chunk, so the sender is woken.
        if (ReleaseAckedEntry(t, h.offset, h.length, TickMs())) WakeTransfer(t);
        break;
      case kPacketStart:
        SetTransferFlags(t, kTransferStarted);
        break;
      default:
        break;
    }
  }
  LeaveTransferThread(s);
}

// The data phase. Returns the end message of a failure, or nullptr.
const char* SendFile(CallSession* s) {
  FileTransfer& t = s->transfer;
  uint8_t chunk[kTransferChunk];
  ResendItem resends[kMaxWindow + 1];
  const uint32_t size = static_cast<uint32_t>(t.fileSize);
  uint32_t next = 0;
  bool lastSent = false;
  uint32_t lastEnd = 0;
  while (TransferRuns(s) && !(TransferFlags(t) & kTransferComplete)) {
    // Read before the flags and entries are looked at, so an Ack that arrives during this pass
    // makes the wait at its end return at once.
    uint32_t serial = WakeSerial(t);
    uint32_t now = TickMs();
    uint32_t flags = TransferFlags(t);
    if (!(flags & kTransferStarted)) {
      // Probing goes on after the peer's Probe was seen too: the Start that
      // answers our ProbeReply may be lost, and only a new Probe recovers it.
      Word(t.stateFlags).fetch_or(kTransferProbeSent);
      if (SendToPeer(s, Header(s, kPacketProbe, 0, 0), nullptr) < 0) return nullptr;
      WaitTransfer(t, serial, kProbeEveryMs);
      continue;
    }
    if (!t.startTime) t.startTime = CalendarSeconds();

    // Resends go out before new chunks, so lost parts do not wait behind fresh data.
    int n = CollectResends(t, now, resends, kMaxWindow + 1);
    for (int i = 0; i < n; ++i) {
      int r = SendChunk(s, kPacketResend, resends[i].offset, resends[i].length, chunk);
      // Only a file error has its own text; for a socket error RunSender picks the message from
      // the flags.
      if (r == -2) return kCannotSendFile;
      if (r < 0) return nullptr;
      CountTransfer(t.resentPackets, 1);
    }
    while (!lastSent) {
      // A file of 2500 bytes gives chunks of 1004, 1004 and 492 at offsets 0, 1004 and 2008. With
      // size 0 one empty chunk is sent and lastSent is set.
      uint32_t length = size - next < kTransferChunk ? size - next : kTransferChunk;
      // The entry is taken before the send, so a fast Ack finds it. When none is given, next stays
      // put and the same chunk is tried in a later pass.
      if (!TakeSendEntry(t, next, length, now)) break;
      CountTransfer(t.dataPackets, 1);
      int r = SendChunk(s, kPacketData, next, length, chunk);
      if (r == -2) return kCannotSendFile;
      if (r < 0) return nullptr;
      CountTransfer(t.bytes, length);
      next += length;
      lastSent = next >= size;
    }

    // The End waits until no chunk is in flight, so it cannot overtake data that still needs a
    // resend.
    if (lastSent && InFlightCount(t) == 0) {
      if (!(flags & kTransferEndSent) || now - lastEnd >= kEndEveryMs) {
        if (SendToPeer(s, Header(s, kPacketEnd, size, 0), nullptr) < 0) return nullptr;
        // This also bumps the wake serial, so the wait below returns at once and the next pass
        // does the sleeping.
        SetTransferFlags(t, kTransferEndSent);
        lastEnd = now;
      }
      // Woken 30 ms after the last End, the loop sleeps the remaining 70 ms.
      WaitTransfer(t, serial, static_cast<int>(kEndEveryMs - (now - lastEnd)));
      continue;
    }
    WaitTransfer(t, serial, NextResendIn(t, now, kIdleWaitMs));
  }
  return nullptr;
}

void RunSender(CallSession* s) {
  FileTransfer& t = s->transfer;
  t.fileHandle = OpenFileForSending(t.fileName);
  const char* failure = kCannotSendFile;
  if (t.fileHandle >= 0) {
    failure = SendFile(s);
    CloseTransferFile(t.fileHandle);
    t.fileHandle = -1;
  }
  // Without a failure text the End flag decides: it is set only after every chunk was sent and
  // none was left in flight.
  if (!failure) failure = (TransferFlags(t) & kTransferEndSent) ? kFileSent : kFileTransferCancelled;
  FinishTransfer(s, failure);
  LeaveTransferThread(s);
}

}  // namespace

int StartFileSender(CallSession* s) {
  if (PrepareTransferSide(s, true) < 0) return -1;
  FileTransfer& t = s->transfer;
  InitSendWindow(t);
  // The tick count serves as identifier, but 0 stands for none in the peer check, so it is
  // replaced by 1.
  uint32_t id = TickMs();
  Word(s->transferId).store(id ? id : 1);
  if (LaunchTransferMain(s, RunSender) < 0) return -1;
  if (LaunchTransferThread(s, RunControlReceiver) < 0) {
    // Without its reader the sender would never hear an Ack.
    SetEndTextOnce(t, kCannotSendFile);
    // The sender thread already runs, so it must end the transfer itself: abort stops its loop,
    // and the text set first is the one kept.
    Word(t.abort).store(1);
  }
  return 0;
}

}  // namespace zolu
