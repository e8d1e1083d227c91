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
    if (offHook_) {
      StopHandsetSignal();
    } else if (host_.ShowsCall()) {
      StartHandsetSignal(kHandsetRinging);
      ringing_ = true;
    }
    return;
  }
  if (offHook_) {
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

void HandsetControl::OnHandsetHook(int onHook) {
  uint32_t now = TickMs();
  bool lifted = onHook == 0;
  if (seenHook_ && lifted == offHook_) {
    lastHookMs_ = now;  // the same state again only renews the time
    return;
  }
  if (seenHook_ && now - lastHookMs_ < kDebounceMs) return;
  seenHook_ = true;
  lastHookMs_ = now;
  offHook_ = lifted;
  if (!lifted) {
    host_.EndSelectedCall();
    return;
  }
  if (ringing_) {
    ringing_ = false;
    StopHandsetSignal();
    host_.AnswerRingingCall();
  } else if (host_.ShowsCall()) {
    StopHandsetSignal();
  } else {
    StartHandsetSignal(kHandsetDialTone);
    host_.ClearNumber();
  }
}

void HandsetControl::OnHandsetKey(int character) {
  if (!offHook_) return;
  if (character == '#')
    host_.DialNumber();
  else
    host_.TypeIntoNumber(static_cast<char>(character));
  StopHandsetSignal();
}

}  // namespace zolu
