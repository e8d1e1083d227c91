// What both sides' threads share: the stop condition, the wake word, starting
// and leaving a thread, and the end of a side.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/call_session.h"

namespace zolu {

// Fields shared between the transfer threads and the user interface are plain
// words of the slot, accessed atomically.
template <typename T>
std::atomic_ref<T> TransferWord(T& field) {
  return std::atomic_ref<T>(field);
}
// Adds to a counter the chat row reads.
inline void CountTransfer(uint32_t& counter, uint32_t add) {
  TransferWord(counter).fetch_add(add, std::memory_order_relaxed);
}

// The common start of either side: refuses a session that is no file transfer,
// has a negative size, already runs threads or finds the engine stopped; opens
// the socket; resets the protocol state; marks media active and the side as
// started. Returns 0, or -1 with the end message (failureText) set.
int PrepareTransferSide(CallSession* s, bool sendingSide);
// Launches the side's main thread; on failure the side ends at once. 0 or -1.
int LaunchTransferMain(CallSession* s, void (*body)(CallSession*));

// The side goes on while the engine runs, the session's media is active and no
// abort came.
bool TransferRuns(CallSession* s);
uint32_t TransferFlags(FileTransfer& t);
// Sets state bits and wakes a waiting sender.
void SetTransferFlags(FileTransfer& t, uint32_t bits);
// Something the sender waits for changed (an Ack, a state bit, a stop).
void WakeTransfer(FileTransfer& t);
uint32_t WakeSerial(FileTransfer& t);
// Sleeps until WakeTransfer follows the serial read, at most timeoutMs.
void WaitTransfer(FileTransfer& t, uint32_t serial, int timeoutMs);

// Runs body on a new detached thread of the session. While any of them lives,
// mediaRunning keeps the slot from being freed. 0 or -1.
int LaunchTransferThread(CallSession* s, void (*body)(CallSession*));
// The thread's last touch of the session: the last one out closes the threads'
// socket descriptor and clears mediaRunning.
void LeaveTransferThread(CallSession* s);

// Marks a side's main thread as started (counted in RunningTransfers).
void EnterTransfer(CallSession* s);
// The end of a side's main thread: the end message (unless one is set), the row,
// the partner thread woken, and the session ended through the end handler.
void FinishTransfer(CallSession* s, const char* text);
// Sets the end message unless one is set already.
void SetEndTextOnce(FileTransfer& t, const char* text);

}  // namespace zolu
