/*
 * Owns the single handset device and the thread that serves it. Opening loads the library, checks
 * the adapter's identity, sets up the chip and then starts the thread, which every 10 ms advances
 * the ring cadence and passes pending events to the user interface. Signals may be started and
 * stopped from other threads, so they and the cadence step share one lock. Closing undoes the
 * opening in reverse, with the thread ended before the device goes away.
 */
#include "media/handset/handset.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/notifier.h"
#include "platform/clock.h"
#include "platform/handset/handset_library.h"

namespace zolu {

namespace {

constexpr int32_t kIdentityA = 33564;
constexpr int32_t kIdentityB = 33566;

enum ThreadState : int { kThreadIdle = 0, kThreadRunning = 1, kThreadStopping = 2 };
enum Cadence : int { kCadenceIdle = 0, kCadenceStarted = 1, kCadenceRinging = 2, kCadencePause = 3 };

HandsetDevice* g_device = nullptr;
std::thread g_thread;
// The opener sets running, CloseHandset sets stopping, and the thread itself sets idle as its last
// act.
std::atomic<int> g_threadState{kThreadIdle};
std::atomic<bool> g_threadEnabled{true};
std::atomic<int> g_signal{-1};
std::atomic<bool> g_signalActive{false};
std::atomic<int> g_cadence{kCadenceIdle};
std::atomic<uint32_t> g_cadenceNext{0};
std::atomic<bool> g_present{true};
// Signals come from the window thread and from engine threads.
std::recursive_mutex g_signalLock;

// The signed difference keeps this right when the tick counter wraps: a deadline of 0xFFFFFFF0
// seen at 0x10 is 32 ms past. Deadlines must lie less than 2^31 ms away.
bool Passed(uint32_t when) { return static_cast<int32_t>(TickMs() - when) >= 0; }

void ThreadMain() {
  while (g_threadState.load() == kThreadRunning) {
    HandsetCadenceStep();
    HandsetPollEvents();
    SleepMs(10);
  }
  std::fputs("ExitTh\n", stdout);
  std::fflush(stdout);
  g_threadState.store(kThreadIdle);
}

// Takes the loader's result, 0 for success. A failure after loading unloads the library again, so
// another open can start afresh.
int Open(int loaded) {
  if (loaded != 0) {
    g_present.store(false);
    return -1;
  }
  // Starts at a value that is no valid identity, so an adapter that writes nothing is refused.
  int32_t identity = 0;
  HandsetCall(kHandsetOpen, HandsetLibraryHandle(), reinterpret_cast<intptr_t>(&identity));
  if (identity != kIdentityA && identity != kIdentityB) {
    UnloadHandsetLibrary();
    g_present.store(false);
    return -1;
  }
  g_device = new (std::nothrow) SlicHandset(0);
  if (g_device) {
    // The chip must be set up before its hook register is read. IsOffHook gives 1 for lifted,
    // which the user interface receives as 0.
    g_device->Init();
    // A receiver already lifted is noticed at once.
    Ui().OnHandsetHook(g_device->IsOffHook() ? 0 : 1);
    if (g_threadEnabled.load()) {
      // Set before the thread starts; otherwise its loop could find the idle state and end at
      // once.
      g_threadState.store(kThreadRunning);
      g_thread = std::thread(ThreadMain);
    }
  }
  if (!g_device) {
    std::fputs("dev==NULL!!!\n", stdout);
    std::fflush(stdout);
    UnloadHandsetLibrary();
    g_present.store(false);
    return -1;
  }
  g_present.store(true);
  return 0;
}

}  // namespace

int OpenHandset() { return g_device ? -1 : Open(LoadHandsetLibrary()); }

int OpenHandsetFrom(const char* path) { return g_device ? -1 : Open(LoadHandsetLibraryFrom(path)); }

// Must not be called from the handset thread, for instance within a user interface callback,
// because it would wait for itself.
void CloseHandset() {
  if (g_device) {
    if (g_threadState.load() == kThreadRunning) {
      g_threadState.store(kThreadStopping);
      while (g_threadState.load() != kThreadIdle) SleepMs(5);
    }
    if (g_thread.joinable()) g_thread.join();
    // With the thread gone, no cadence step can switch the bell on again, and the chip still takes
    // the register writes.
    StopHandsetSignal();
    HandsetCall(kHandsetClose, 0, 0);
    delete g_device;
    g_device = nullptr;
  }
  UnloadHandsetLibrary();
}

bool HandsetPresent() { return g_present.load(); }

void SetHandsetThreadEnabled(bool enabled) { g_threadEnabled.store(enabled); }

void StartHandsetSignal(int type) {
  std::lock_guard<std::recursive_mutex> lock(g_signalLock);
  if (!g_device) return;
  // Takes g_signalLock a second time on this thread, which is why the mutex is recursive.
  if (g_signalActive.load()) StopHandsetSignal();
  g_signal.store(type);
  if (type == kHandsetRinging) {
    g_cadence.store(kCadenceStarted);
    g_device->SetRinging(true);
  } else {
    g_device->SetTone(type, true);
  }
  g_signalActive.store(true);
}

void StopHandsetSignal() {
  std::lock_guard<std::recursive_mutex> lock(g_signalLock);
  if (!g_device) return;
  // With no signal playing this is -1, and the tone branch below still switches the oscillators
  // off.
  int type = g_signal.load();
  if (type == kHandsetRinging) {
    g_device->SetRinging(false);
    g_cadence.store(kCadenceIdle);
  } else {
    g_device->SetTone(type, false);
  }
  g_signal.store(-1);
  g_signalActive.store(false);
}

int HandsetSignal() { return g_signalActive.load() ? g_signal.load() : -1; }

void HandsetCadenceStep() {
  std::lock_guard<std::recursive_mutex> lock(g_signalLock);
  if (!g_device) return;
  switch (g_cadence.load()) {
    case kCadenceStarted:
      g_cadence.store(kCadenceRinging);
      g_cadenceNext.store(TickMs() + 3);
      break;
    case kCadenceRinging:
      if (!Passed(g_cadenceNext.load())) break;
      g_device->SetRinging(false);
      g_cadence.store(kCadencePause);
      g_cadenceNext.store(TickMs() + 1000);
      break;
    case kCadencePause:
      if (!Passed(g_cadenceNext.load())) break;
      g_device->SetRinging(true);
      g_cadence.store(kCadenceRinging);
      g_cadenceNext.store(TickMs() + 2000);
      break;
    default:
      break;
  }
}

int HandsetPollEvents() {
  if (!g_device) return 0;
  int events = 0;
  // After an event, the next one may follow at once: up to 49 more polls.
  for (int polls = 0; polls < 50; ++polls) {
    if (!g_device->PollEvent()) {
      // An empty poll ends the loop only before the first event; after one, empty polls go on
      // until all 50 are used.
      if (events == 0) break;
      continue;
    }
    ++events;
    // GetKey translates the event stored by the last PollEvent, so it must run before the next
    // poll overwrites it.
    DispatchHandsetKey(g_device->GetKey());
  }
  return events;
}

void DispatchHandsetKey(int code) {
  int character = 0;
  // Code 8 and the digit characters pass unchanged, while 106 becomes '*' and 136 becomes '#'.
  // Unknown codes are dropped.
  if (code == 8 || (code >= '0' && code <= '9'))
    character = code;
  else if (code == kHandsetKeyStar)
    character = '*';
  else if (code == kHandsetKeyHash)
    character = '#';
  if (character) {
    Ui().OnHandsetKey(character);
    // Stopping after the callback also silences a signal started during it.
    StopHandsetSignal();
  } else if (code == kHandsetKeyOffHook) {
    Ui().OnHandsetHook(0);
  } else if (code == kHandsetKeyOnHook) {
    Ui().OnHandsetHook(1);
    StopHandsetSignal();
  }
}

}  // namespace zolu
