/*
 * Runs the life of one side of a file transfer on detached threads, from preparation to release of
 * the session slot. PrepareTransferSide must succeed before LaunchTransferMain, which counts the
 * side and starts its main thread. Threads poll TransferRuns to learn of a stop, and a waiting
 * sender sleeps on a serial that each wake raises. FinishTransfer ends the side, while
 * LeaveTransferThread gives up a thread's hold on the slot, so it has to come last.
 */
#include "messaging/file_transfer_threads.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

#include "engine/phone_engine.h"
#include "messaging/file_transfer.h"
#include "messaging/file_transfer_socket.h"
#include "platform/net/udp.h"
#include "platform/word_wait.h"

namespace zolu {
namespace {

std::atomic<int> g_running{0};

std::atomic<TransferEndHandler> g_endHandler{nullptr};

template <typename T>
std::atomic_ref<T> Word(T& field) {
  return TransferWord(field);
}

}  // namespace

void SetTransferEndHandler(TransferEndHandler handler) { g_endHandler.store(handler); }

int RunningTransfers() { return g_running.load(); }

bool TransferRuns(CallSession* s) {
  return Word(engine.running).load(std::memory_order_relaxed) && Word(s->mediaActive).load(std::memory_order_relaxed) &&
         !Word(s->transfer.abort).load(std::memory_order_relaxed);
}

uint32_t TransferFlags(FileTransfer& t) { return Word(t.stateFlags).load(); }

void SetTransferFlags(FileTransfer& t, uint32_t bits) {
  // The bits are set before the wake, so a sender that wakes finds them.
  Word(t.stateFlags).fetch_or(bits);
  WakeTransfer(t);
}

void WakeTransfer(FileTransfer& t) {
  Word(t.wakeSerial).fetch_add(1);
  // Paired with the waiter's store of senderWaiting before it sleeps: one of the
  // two sees the other, so no wake is lost and an idle sender costs no syscall.
  if (Word(t.senderWaiting).load()) WakeWord(&t.wakeSerial);
}

uint32_t WakeSerial(FileTransfer& t) { return Word(t.wakeSerial).load(); }

void WaitTransfer(FileTransfer& t, uint32_t serial, int timeoutMs) {
  if (timeoutMs <= 0) return;
  Word(t.senderWaiting).fetch_add(1);
  // The caller reads the serial before checking its condition. If it read 7 and an Ack has since
  // made it 8, the sleep is skipped.
  if (Word(t.wakeSerial).load() == serial) WaitWord(&t.wakeSerial, serial, timeoutMs);
  Word(t.senderWaiting).fetch_sub(1);
}

int LaunchTransferThread(CallSession* s, void (*body)(CallSession*)) {
  // Counted before the thread exists, so a body that finishes at once still finds its own count to
  // give back.
  Word(s->transferThreadsActive).fetch_add(1);
  Word(s->mediaRunning).store(1);
  try {
    std::thread(body, s).detach();
  } catch (const std::system_error&) {
    LeaveTransferThread(s);
    return -1;
  } catch (const std::bad_alloc&) {
    LeaveTransferThread(s);
    return -1;
  }
  return 0;
}

void LeaveTransferThread(CallSession* s) {
  // fetch_sub returns the old value: with two threads the first out gets 2 and returns, the second
  // gets 1 and cleans up.
  if (Word(s->transferThreadsActive).fetch_sub(1) != 1) return;
  int sock = s->transfer.transferSocket;
  s->transfer.transferSocket = -1;
  UdpClose(sock);
  // From here on the slot may be freed and reused.
  Word(s->mediaRunning).store(0);
}

void EnterTransfer(CallSession* s) {
  Word(s->transfer.active).store(1);
  g_running.fetch_add(1);
}

void SetEndTextOnce(FileTransfer& t, const char* text) {
  // Only a null pointer is replaced, so the first text wins. The pointer itself is stored, so the
  // text must outlive its use.
  const char* none = nullptr;
  Word(t.failureText).compare_exchange_strong(none, text);
}

void FinishTransfer(CallSession* s, const char* text) {
  FileTransfer& t = s->transfer;
  if (text) SetEndTextOnce(t, text);
  Word(t.active).store(0);
  g_running.fetch_sub(1);
  // The partner thread may sit in a receive or a wait; the transfer is over, so
  // the socket goes down with it.
  UdpShutdown(t.transferSocket);
  WakeTransfer(t);
  MarkTransferEnded(s);
  bool ending;
  {
    // The guard's scope closes before the handler is called, so the handler runs without this hold
    // on sessionLock.
    Guard g(sessionLock);
    ending = s->endTime != 0;
  }
  TransferEndHandler handler = g_endHandler.load();
  if (!ending && handler) handler(s);
}

int PrepareTransferSide(CallSession* s, bool sendingSide) {
  if (!s || s->kind != kSessionFileTransfer) return -1;
  FileTransfer& t = s->transfer;
  const char* failure = sendingSide ? kCannotSendFile : kCannotReceiveFile;
  if (t.fileSize < 0 || !Word(engine.running).load() || Word(s->mediaRunning).load()) {
    SetEndTextOnce(t, failure);
    return -1;
  }
  t.session = s;
  t.senderReady = sendingSide ? 1 : 0;
  t.transferSocket = -1;
  if (sendingSide && !t.lock) t.lock = new (std::nothrow) CriticalSection;
  if ((sendingSide && !t.lock) || OpenTransferSocket(s) < 0) {
    SetEndTextOnce(t, failure);
    MarkTransferEnded(s);
    return -1;
  }
  t.fileHandle = -1;
  t.savedName[0] = 0;
  t.chunkSize = kTransferChunk;
  t.stateFlags = 0;
  t.startTime = 0;
  return 0;
}

int LaunchTransferMain(CallSession* s, void (*body)(CallSession*)) {
  // Set before the launch, since TransferRuns would otherwise tell the new thread to stop.
  Word(s->mediaActive).store(1);
  EnterTransfer(s);
  if (LaunchTransferThread(s, body) == 0) return 0;
  FinishTransfer(s, s->transfer.senderReady ? kCannotSendFile : kCannotReceiveFile);
  return -1;
}

}  // namespace zolu
