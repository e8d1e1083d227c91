// Threads, the engine's re-entrant lock and wait events.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zolu {

// A critical section may be entered again by the thread that holds it.
using CriticalSection = std::recursive_mutex;
using Guard = std::lock_guard<std::recursive_mutex>;

// An event as the engine uses it: Set wakes a waiter; auto-reset events clear
// themselves when a wait returns.
class Event {
 public:
  explicit Event(bool manualReset = false) : manual_(manualReset) {}
  void Set();
  void Reset();
  // Returns true when the event was set, false on time-out. timeoutMs < 0 waits forever.
  bool Wait(int timeoutMs);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
  bool manual_;
};

// Thread priorities as the engine names them; applied best effort (nice values),
// since an ordinary user cannot raise real-time priority on Linux.
enum class ThreadPriority { Lowest, BelowNormal, Normal, High };
void SetCurrentThreadPriority(ThreadPriority p);

}  // namespace zolu
