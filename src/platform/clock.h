// Millisecond clock and sleeping. Tests replace the tick source to drive timers
// without waiting.
#pragma once
#include <cstdint>

namespace zolu {

// Monotonic milliseconds since an arbitrary start (wraps after ~49 days).
uint32_t TickMs();

// Replaces the tick source; nullptr restores the real clock.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source);

void SleepMs(uint32_t ms);

// Wall-clock local time, for call-log headers and chat timestamps.
struct LocalTime {
  unsigned hour, minute, second;
  unsigned year, month, day;
};
LocalTime NowLocal();

// Calendar seconds (time(nullptr)).
uint32_t CalendarSeconds();

}  // namespace zolu
