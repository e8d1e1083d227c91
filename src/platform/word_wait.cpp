/*
 * Wraps the process-private futex calls, so waiter and waker must be threads of one process.
 */
#include "platform/word_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace zolu {

int WaitWord(uint32_t* word, uint32_t expected, int timeoutMs) {
  timespec ts{};
  timespec* limit = nullptr;
  if (timeoutMs >= 0) {
    ts.tv_sec = timeoutMs / 1000;
    ts.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    limit = &ts;
  }
  // The kernel compares the word before sleeping, so a change made just before this call returns
  // at once and counts as 0.
  long r = syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
  if (r < 0 && errno == ETIMEDOUT) return -2;
  return 0;
}

void WakeWord(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0); }

}  // namespace zolu
