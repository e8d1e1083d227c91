#include "messaging/file_transfer.h"

#include <atomic>

#include "engine/notifier.h"
#include "messaging/file_transfer_threads.h"

namespace zolu {

const char kFileSent[] = "File sent";
const char kFileReceived[] = "File received";
const char kFileTransferCancelled[] = "File transfer cancelled";
const char kCannotSendFile[] = "Cannot send file";
const char kCannotReceiveFile[] = "Cannot receive file";
const char kCannotSendToMany[] = "Cannot send file to more than one destination";

void AbortFileTransfer(CallSession* s) {
  if (!s || s->kind != kSessionFileTransfer) return;
  FileTransfer& t = s->transfer;
  SetEndTextOnce(t, kFileTransferCancelled);
  std::atomic_ref<uint32_t>(t.rowLink).fetch_or(2);
  std::atomic_ref<int>(t.abort).store(1);
  // The threads' receives wake on their own within 100 ms; their descriptor is
  // not touched from here, as the last thread may be closing it right now.
  WakeTransfer(t);
}

void PostTransferProgress(CallSession* s) {
  if (s->kind != kSessionFileTransfer || !s->transfer.transferWindow) return;
  if (!std::atomic_ref<int>(s->mediaActive).load()) return;
  Ui().RepaintTransferRow(s->transfer.transferWindow);
}

void MarkTransferEnded(CallSession* s) {
  FileTransfer& t = s->transfer;
  SetEndTextOnce(t, s->transfer.senderReady ? kCannotSendFile : kCannotReceiveFile);
  std::atomic_ref<uint32_t> row(t.rowLink);
  if (!(row.load() & 1)) return;
  row.fetch_or(2);
  if (t.transferWindow) Ui().RepaintTransferRow(t.transferWindow);
}

}  // namespace zolu
