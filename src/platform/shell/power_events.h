// The machine's power events from logind on the system bus: suspend and resume
// (PrepareForSleep) and shutdown (PrepareForShutdown), with a delay inhibitor that lets
// the phone say goodbye to its registrar before the machine sleeps.
#pragma once
#include <atomic>
#include <functional>

#include "platform/shell/bus_loop.h"

namespace zolu {

struct PowerEvents {
  // Both run on the user-interface thread (platform/gui's queue).
  std::function<void(bool sleeping)> sleep;  // true: about to suspend; false: resumed
  std::function<void()> shutdown;            // the system is going down
};

class PowerWatch {
 public:
  PowerWatch() = default;
  PowerWatch(const PowerWatch&) = delete;
  PowerWatch& operator=(const PowerWatch&) = delete;
  ~PowerWatch() { Stop(); }

  // 0, or -1 without a system bus (the phone then simply hears of no power events).
  int Start(PowerEvents events);
  void Stop();
  // Takes logind's sleep delay lock (once); a suspend then waits until ReleaseSleepDelay or
  // logind's own limit. Any thread.
  void HoldSleepDelay();
  void ReleaseSleepDelay();
  // Whether the lock is in our hands now (the reply from logind has come).
  bool SleepDelayHeld() const { return held.load(); }

  struct Shared;

 private:
  BusLoop loop;
  Shared* shared = nullptr;
  std::atomic<bool> held{false};
};

}  // namespace zolu
