// Waiting on a 32-bit word until another thread changes it (a futex): the
// waiter sleeps without polling and wakes as soon as the word moves.
#pragma once
#include <cstdint>

namespace zolu {

// Sleeps while *word still equals expected, at most timeoutMs (< 0: no limit).
// Returns 0 when the word changed or a wake came, -2 on time-out. May return
// early without a change; callers re-check what they wait for.
int WaitWord(uint32_t* word, uint32_t expected, int timeoutMs);
// Wakes every thread waiting on the word.
void WakeWord(uint32_t* word);

}  // namespace zolu
