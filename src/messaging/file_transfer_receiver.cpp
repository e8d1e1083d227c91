// The receiving side: the receiver loop, which does all reading and writes the
// file, and the prober that punches the path open until the sender answers.
#include <atomic>
#include <string>

#include "engine/data_folder.h"
#include "messaging/file_transfer.h"
#include "messaging/file_transfer_file.h"
#include "messaging/file_transfer_socket.h"
#include "messaging/file_transfer_threads.h"
#include "platform/clock.h"

namespace zolu {
namespace {

constexpr int kProbeEveryMs = 200;
constexpr int kReceiveBuffer = 8191;

template <typename T>
std::atomic_ref<T> Word(T& field) {
  return TransferWord(field);
}

// Repeats a Probe until the peer's own Probe arrives or the transfer starts. The receiver loop
// sets those flags, and setting them also cuts the wait here short.
void RunProber(CallSession* s) {
  FileTransfer& t = s->transfer;
  while (Word(t.active).load() && TransferRuns(s) &&
         !(TransferFlags(t) & (kTransferPeerProbeSeen | kTransferStarted))) {
    // Read before the send, so an answer that arrives before the wait begins makes the wait return
    // at once.
    uint32_t serial = WakeSerial(t);
    uint32_t ip;
    uint16_t port;
    TransferPeer(s, &ip, &port);
    if (port) {
      TransferHeader h{};
      h.type = kPacketProbe;
      h.headerLength = kTransferHeader;
      // Still 0 until the first accepted datagram has brought the sender's identifier.
      h.transferId = Word(s->transferId).load(std::memory_order_relaxed);
      SendTransferPacket(s, h, nullptr, ip, port);
    }
    WaitTransfer(t, serial, kProbeEveryMs);
  }
  LeaveTransferThread(s);
}

// Returns 1 when the End arrived, 0 when the side was stopped, -1 when a chunk
// could not be written.
int ReceiveFile(CallSession* s) {
  FileTransfer& t = s->transfer;
  uint8_t buffer[kReceiveBuffer];
  while (TransferRuns(s)) {
    uint32_t ip;
    uint16_t port;
    TransferHeader h;
    // A time-out and a dropped datagram both land here, which brings the loop back to its stop
    // check.
    if (ReceiveTransferPacket(s, buffer, sizeof buffer, true, &h, &ip, &port) < 0) continue;
    switch (h.type) {
      case kPacketProbe:
        SetTransferFlags(t, kTransferPeerProbeSeen);
        SendTransferReply(s, buffer, kPacketProbeReply, false, ip, port);
        break;
      case kPacketProbeReply:
        SetTransferFlags(t, kTransferStarted);
        // The reply is built from the header still in buffer, so it carries the sender's
        // identifier back.
        SendTransferReply(s, buffer, kPacketStart, false, ip, port);
        break;
      case kPacketData:
        CountTransfer(t.dataPackets, 1);
        CountTransfer(t.bytes, h.length);
        [[fallthrough]];
      case kPacketResend:
        if (h.type == kPacketResend) CountTransfer(t.resentPackets, 1);
        // The Ack repeats the chunk's offset and length, by which the sender finds the entry to
        // release. A chunk that comes twice is acknowledged again and written over the same bytes.
        SendTransferReply(s, buffer, kPacketAck, false, ip, port);
        if (WriteChunk(t.fileHandle, h.offset, buffer + h.headerLength, h.length) < 0) return -1;
        break;
      case kPacketEnd:
        SetTransferFlags(t, kTransferComplete);
        // Twice: a lost answer would leave the sender repeating its End.
        SendTransferReply(s, buffer, kPacketProbeReply, false, ip, port);
        SendTransferReply(s, buffer, kPacketProbeReply, false, ip, port);
        return 1;
      case kPacketStart:
        SetTransferFlags(t, kTransferStarted);
        break;
      default:
        break;
    }
  }
  return 0;
}

void RunReceiver(CallSession* s) {
  FileTransfer& t = s->transfer;
  const std::string folderName = DataFolder();
  const char* folder = folderName.c_str();
  // Stays the end message on every path except a complete transfer, so a stop and a full disk both
  // report it.
  const char* text = kCannotReceiveFile;
  t.fileHandle = CreateReceivedFile(folder, t.fileName, t.savedName);
  if (t.fileHandle >= 0) {
    bool complete = false;
    if (PreallocateFile(t.fileHandle, t.fileSize) == 0) {
      t.startTime = CalendarSeconds();
      LaunchTransferThread(s, RunProber);  // without it the sender's own Probes still start the transfer
      complete = ReceiveFile(s) == 1;
    }
    // The prober does not use the file, so it may be closed while that thread is still running.
    CloseTransferFile(t.fileHandle);
    t.fileHandle = -1;
    if (complete) {
      text = kFileReceived;
    } else {
      // Removes the partial file under the name it really got, which may differ from the offered
      // one.
      RemoveReceivedFile(folder, t.savedName);
    }
  }
  // FinishTransfer still needs the socket, and the last thread to leave closes it, so leaving
  // comes second.
  FinishTransfer(s, text);
  LeaveTransferThread(s);
}

}  // namespace

int StartFileReceiver(CallSession* s) {
  if (PrepareTransferSide(s, false) < 0) return -1;
  // 0 means no identifier is known yet. It is stored before any thread runs, so it cannot
  // overwrite one learned from the sender.
  Word(s->transferId).store(0);
  return LaunchTransferMain(s, RunReceiver);
}

}  // namespace zolu
