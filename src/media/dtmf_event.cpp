#include "media/dtmf_event.h"

#include <atomic>

namespace zolu {

int currentDtmfEvent = -1;

namespace {

// One writer (the thread that takes key presses) and one reader (the capture
// thread): the counts only grow, each side moves its own.
int g_pending[kPendingDtmf];
std::atomic<unsigned> g_written{0};
std::atomic<unsigned> g_taken{0};

}  // namespace

void SendDtmf(int event) {
  if (event < 0 || event > 11) return;
  unsigned written = g_written.load(std::memory_order_relaxed);
  int idle = -1;
  // Nothing being sent and nothing waiting: the key goes out at once.
  if (written == g_taken.load(std::memory_order_acquire) &&
      std::atomic_ref<int>(currentDtmfEvent).compare_exchange_strong(idle, event))
    return;
  if (written - g_taken.load(std::memory_order_acquire) >= kPendingDtmf) return;
  g_pending[written % kPendingDtmf] = event;
  g_written.store(written + 1, std::memory_order_release);
}

int TakePendingDtmf() {
  unsigned taken = g_taken.load(std::memory_order_relaxed);
  if (taken == g_written.load(std::memory_order_acquire)) return -1;
  int event = g_pending[taken % kPendingDtmf];
  g_taken.store(taken + 1, std::memory_order_release);
  std::atomic_ref<int>(currentDtmfEvent).store(event);
  return event;
}

void ClearPendingDtmf() { g_taken.store(g_written.load(std::memory_order_acquire), std::memory_order_release); }

}  // namespace zolu
