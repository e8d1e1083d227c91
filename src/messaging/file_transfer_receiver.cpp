// The receiving side: the receiver loop, which does all reading and writes the
// file, and the prober that punches the path open until the sender answers.
#include <atomic>
#include <string>

#include "engine/data_folder.h"
#include "engine/phone_engine.h"
#include "messaging/file_transfer.h"
#include "messaging/file_transfer_file.h"
#include "messaging/file_transfer_socket.h"
#include "messaging/file_transfer_threads.h"
#include "platform/clock.h"
#include "platform/net/udp.h"

namespace zolu {
namespace {

constexpr int kProbeEveryMs = 200;
constexpr int kReceiveBuffer = 8191;

template <typename T>
std::atomic_ref<T> Word(T& field) {
  return std::atomic_ref<T>(field);
}

void Count(uint32_t& field, uint32_t add) { Word(field).fetch_add(add, std::memory_order_relaxed); }

void RunProber(CallSession* s) {
  FileTransfer& t = s->transfer;
  while (Word(t.active).load() && TransferRuns(s) &&
         !(TransferFlags(t) & (kTransferPeerProbeSeen | kTransferStarted))) {
    uint32_t serial = WakeSerial(t);
    uint32_t ip;
    uint16_t port;
    TransferPeer(s, &ip, &port);
    if (port) {
      TransferHeader h{};
      h.type = kPacketProbe;
      h.headerLength = kTransferHeader;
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
    int n = UdpReceiveFrom(t.transferSocket, buffer, sizeof buffer, &ip, &port, -1);
    if (n == -2) continue;
    if (n <= 0) {
      SleepMs(1);
      continue;
    }
    TransferHeader h;
    if (AcceptTransferPacket(buffer, n, t.fileSize, &h) < 0) continue;
    if (CheckTransferPeer(s, h, ip, port, true) < 0) continue;
    switch (h.type) {
      case kPacketProbe:
        SetTransferFlags(t, kTransferPeerProbeSeen);
        SendTransferReply(s, buffer, kPacketProbeReply, false, ip, port);
        break;
      case kPacketProbeReply:
        SetTransferFlags(t, kTransferStarted);
        SendTransferReply(s, buffer, kPacketStart, false, ip, port);
        break;
      case kPacketData:
        Count(t.dataPackets, 1);
        Count(t.bytes, h.length);
        [[fallthrough]];
      case kPacketResend:
        if (h.type == kPacketResend) Count(t.resentPackets, 1);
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
  const char* text = kCannotReceiveFile;
  t.fileHandle = CreateReceivedFile(folder, t.fileName, t.savedName);
  if (t.fileHandle >= 0) {
    bool complete = false;
    if (PreallocateFile(t.fileHandle, t.fileSize) == 0) {
      t.startTime = CalendarSeconds();
      LaunchTransferThread(s, RunProber);  // without it the sender's own Probes still start the transfer
      complete = ReceiveFile(s) == 1;
    }
    CloseTransferFile(t.fileHandle);
    t.fileHandle = -1;
    if (complete) {
      text = kFileReceived;
    } else {
      RemoveReceivedFile(folder, t.savedName);
    }
  }
  FinishTransfer(s, text);
  LeaveTransferThread(s);
}

}  // namespace

int StartFileReceiver(CallSession* s) {
  if (!s || s->kind != kSessionFileTransfer) return -1;
  FileTransfer& t = s->transfer;
  if (t.fileSize < 0 || !Word(engine.running).load() || Word(s->mediaRunning).load()) {
    SetEndTextOnce(t, kCannotReceiveFile);
    return -1;
  }
  t.session = s;
  t.senderReady = 0;
  t.transferSocket = -1;
  if (OpenTransferSocket(s) < 0) {
    SetEndTextOnce(t, kCannotReceiveFile);
    MarkTransferEnded(s);
    return -1;
  }
  t.fileHandle = -1;
  t.savedName[0] = 0;
  t.chunkSize = kTransferChunk;
  t.stateFlags = 0;
  t.startTime = 0;
  Word(s->transferId).store(0);
  Word(s->mediaActive).store(1);
  EnterTransfer(s);
  if (LaunchTransferThread(s, RunReceiver) < 0) {
    FinishTransfer(s, kCannotReceiveFile);
    return -1;
  }
  return 0;
}

}  // namespace zolu
