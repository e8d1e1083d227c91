/*
 * Builds the wait event from a flag, a mutex and a condition variable, and maps thread priorities
 * to nice values.
 */
#include "platform/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace zolu {

void Event::Set() {
  {
    std::lock_guard<std::mutex> lk(m_);
    set_ = true;
  }
  // All waiters wake even for an auto-reset event, but the first to get the mutex clears the flag
  // in Wait; the others find it false and go on sleeping or time out.
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lk(m_);
  set_ = false;
}

bool Event::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  bool ok = true;
  if (timeoutMs < 0)
    cv_.wait(lk, [this] { return set_; });
  else
    ok = cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
  if (ok && !manual_) set_ = false;
  return ok;
}

void SetCurrentThreadPriority(ThreadPriority p) {
  int nice = 0;
  switch (p) {
    case ThreadPriority::Lowest: nice = 15; break;
    case ThreadPriority::BelowNormal: nice = 5; break;
    case ThreadPriority::Normal: nice = 0; break;
    case ThreadPriority::High: nice = -5; break;
  }
  // Per-thread nice on Linux; a refused raise is not an error for the phone.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
}

}  // namespace zolu
