/*
 * Gives the handset a number line and a call list without a window. The notifier reports rows as
 * calls come and go, and the handset control reads them and edits or dials the number; one mutex
 * guards both.
 */
#include "console/console_handset.h"

#include "console/console_commands.h"
#include "engine/phone_engine.h"
#include "platform/clock.h"
#include "sip/call_control.h"

namespace zolu {

void ConsoleHandsetHost::RowAdded(int slot) {
  std::lock_guard<std::mutex> lk(m_);
  rows_.insert(slot);
}

void ConsoleHandsetHost::RowRemoved(int slot) {
  std::lock_guard<std::mutex> lk(m_);
  // Only taking out the last row starts the clock; removing a slot that is not listed does not
  // restart it.
  if (rows_.erase(slot) && rows_.empty()) {
    emptied_ = true;
    emptiedAt_ = TickMs();
  }
}

bool ConsoleHandsetHost::ShowsCall() {
  constexpr uint32_t kSameMomentMs = 100;
  std::lock_guard<std::mutex> lk(m_);
  // With the last row gone at tick 1000, the call still counts as shown at 1099 and no longer at
  // 1100.
  return !rows_.empty() || (emptied_ && TickMs() - emptiedAt_ < kSameMomentMs);
}

void ConsoleHandsetHost::ClearNumber() {
  std::lock_guard<std::mutex> lk(m_);
  number_.clear();
}

void ConsoleHandsetHost::TypeIntoNumber(char character) {
  std::lock_guard<std::mutex> lk(m_);
  number_ += character;
}

// The engine is called without the host's lock: its notifications come back here.
void ConsoleHandsetHost::DialNumber() {
  std::string number;
  {
    std::lock_guard<std::mutex> lk(m_);
    number = number_;
  }
  // The typed number is kept after dialling until ClearNumber is called.
  if (!number.empty()) AnswerOrDial(number.c_str(), kDialCall, nullptr, nullptr);
}

// A ringing selected session comes first; otherwise the lowest ringing call slot is taken, because
// later matches are ignored once one is found.
void ConsoleHandsetHost::AnswerRingingCall() {
  CallSession* ringing = nullptr;
  if (engine.selectedSession && engine.selectedSession->txState == kTxRinging) ringing = engine.selectedSession;
  for (CallSession& s : sessions)
    if (!ringing && s.inUse && s.kind == kSessionCall && s.txState == kTxRinging) ringing = &s;
  if (ringing) AnswerOrDial("", kDialCall, ringing, ringing);
}

void ConsoleHandsetHost::EndSelectedCall() {
  if (CallSession* s = CurrentCall()) HangUp(s);
}

}  // namespace zolu
