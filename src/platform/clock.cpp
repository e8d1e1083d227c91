/*
 * Supplies ticks, sleeping and wall-clock time. Only TickMs consults the replaceable source;
 * sleeping and the calendar functions follow the system even while ticks are faked.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace zolu {
namespace {
std::atomic<TickSource> g_source{nullptr};

uint32_t RealTick() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so unsigned subtraction of two ticks stays right across a
  // wrap.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

uint32_t TickMs() {
  // The pointer is loaded once, so the test and the call use the same source even if another
  // thread swaps it.
  TickSource s = g_source.load(std::memory_order_acquire);
  return s ? s() : RealTick();
}

void SetTickSource(TickSource source) { g_source.store(source, std::memory_order_release); }

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

LocalTime NowLocal() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return LocalTime{static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                   static_cast<unsigned>(tm.tm_sec), static_cast<unsigned>(tm.tm_year + 1900),
                   static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)};
}

uint32_t CalendarSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace zolu
