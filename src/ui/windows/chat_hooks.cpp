/*
 * Binds the chat windows' hooks to the running engine, as direct functions or as small lambdas
 * over engine calls and shared engine state. requestShowAll is not set here and stays empty.
 */
#include "ui/windows/chat_hooks.h"

#include <ctime>

#include "conductor/supervision.h"
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/tone_request.h"
#include "platform/clock.h"
#include "sip/call_control.h"
#include "sip/registration.h"

namespace zolu {

ChatEngineHooks DefaultChatEngineHooks() {
  ChatEngineHooks h;
  h.dial = [](const char* target, int kind, ConversationRecord* record, void* extra) -> void* {
    if (engine.activeSessions >= kSessionSlots) {
      Ui().ShowMessage(nullptr, "All sessions are busy", nullptr, 0);
      return nullptr;
    }
    return Dial(target, kind, record, extra);
  };
  h.answer = [](CallSession* s) { AnswerOrDial("", kDialCall, s, s); };
  h.hangUp = HangUp;
  h.requestTone = RequestTone;
  // The host is copied into the returned string while sessionLock is held, so the caller can use
  // it after the lock is gone.
  h.registeredHost = [] {
    Guard lock(sessionLock);
    if (!IsRegistered() || (engine.registrationFlags & kRegLoggingOut)) return std::string();
    return std::string(engine.registrarHost);
  };
  h.keepAlive = [](uint32_t ip, uint16_t port) { SendKeepAlive(engine.sipSocket, ip, port); };
  h.now = CalendarSeconds;
  // Counted from local midnight, not from the epoch as now is: 01:02:05 gives 3725.
  h.timeOfDay = [] {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  };
  h.underSessionLock = [](const std::function<void()>& f) {
    Guard lock(sessionLock);
    f();
  };
  return h;
}

}  // namespace zolu
