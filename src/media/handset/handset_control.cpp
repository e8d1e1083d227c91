/*
 * Turns ring notices, hook changes and keys into handset signals and host actions. AcceptHook
 * filters and records the hook state that the other methods consult, so it must run before
 * HookChanged. The ringing flag decides whether lifting the receiver answers a call.
 */
#include "media/handset/handset_control.h"

#include "media/handset/handset.h"
#include "platform/clock.h"

namespace zolu {

namespace {
// Contacts bounce: a change this soon after the last one is not taken.
constexpr uint32_t kDebounceMs = 50;
}  // namespace

void HandsetControl::OnRingState(int state) {
  if (!HandsetPresent()) return;
  if (state == 0) {
    if (offHook_.load()) {
      StopHandsetSignal();
    } else if (host_.ShowsCall()) {
      StartHandsetSignal(kHandsetRinging);
      ringing_ = true;
    }
    return;
  }
  if (offHook_.load()) {
    if (host_.ShowsCall()) StartHandsetSignal(kHandsetBusyTone);
  } else {
    StopHandsetSignal();
    ringing_ = false;
  }
}

void HandsetControl::OnRingStopped() {
  StopHandsetSignal();
  ringing_ = false;
}

bool HandsetControl::AcceptHook(int onHook) {
  std::lock_guard<std::mutex> lk(hookLock_);
  uint32_t now = TickMs();
  bool lifted = onHook == 0;
  // The first event is taken whatever it says, since the initial offHook_ value is no reading.
  if (seenHook_ && lifted == offHook_.load()) {
    lastHookMs_ = now;  // the same state again only renews the time
    return false;
  }
  // After a change at 1000 ms, the opposite state is dropped at 1030 and taken at 1050. Unsigned
  // subtraction survives a tick wrap.
  if (seenHook_ && now - lastHookMs_ < kDebounceMs) return false;
  seenHook_ = true;
  lastHookMs_ = now;
  offHook_.store(lifted);
  return true;
}

void HandsetControl::HookChanged() {
  if (!offHook_.load()) {
    host_.EndSelectedCall();
    return;
  }
  // Reading and clearing in one step lets a ring be answered only once.
  if (ringing_.exchange(false)) {
    StopHandsetSignal();
    host_.AnswerRingingCall();
  } else if (host_.ShowsCall()) {
    StopHandsetSignal();
  } else {
    StartHandsetSignal(kHandsetDialTone);
    host_.ClearNumber();
  }
}

void HandsetControl::Key(int character) {
  if (character == '#')
    host_.DialNumber();
  else
    host_.TypeIntoNumber(static_cast<char>(character));
  StopHandsetSignal();
}

}  // namespace zolu
