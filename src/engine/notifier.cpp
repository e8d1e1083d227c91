/*
 * Passes the engine's notices to the installed front end and builds the call-row and call-log
 * notices on top of it. Ui() has a target at any time, because a silent notifier stands in until
 * SetNotifier installs another, and again when it is given null. The kSessionRowShown flag ties
 * the two row functions together, so that a removal is reported only for a row that was shown.
 */
#include "engine/notifier.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/call_session.h"
#include "engine/sip_message.h"
#include "platform/clock.h"

namespace zolu {
namespace {

// Drops the notices but writes messages to standard error. ShowMessage returns 0 at once, without
// waiting for an answer.
class SilentNotifier final : public UiNotifier {
 public:
  void ShowCallStatus(CallSession*, const char*, int, int) override {}
  void OnRingState(int) override {}
  void OnRingStopped() override {}
  void RefreshCallList() override {}
  void KeepChatsAlive() override {}
  void ForceReplyTo(int, int, void*) override {}
  void AddCallLogLine(int, const char*, int, const char*) override {}
  void DeliverChatRecord(ConversationRecord*, const char*, int) override {}
  int ShowMessage(void*, const char* text, const char* title, int) override {
    std::fprintf(stderr, "%s\n  %s\n", title ? title : "Error", text ? text : "");
    return 0;
  }
  void FatalMessage(const char* text, const char* title, int mode) override {
    ShowMessage(nullptr, text, title, 0);
    // Mode 1 returns to the caller; other modes end the process without running destructors or
    // exit handlers.
    if (mode != 1) std::_Exit(255);
  }
  void ShowLevels(int, int, int) override {}
  void PutNumber(const char*, int) override {}
  void OnHandsetKey(int) override {}
  void OnHandsetHook(int) override {}
};

SilentNotifier g_silent;
std::atomic<UiNotifier*> g_notifier{&g_silent};

}  // namespace

// The notifier is not owned here and must live as long as it is installed.
void SetNotifier(UiNotifier* notifier) { g_notifier.store(notifier ? notifier : &g_silent); }

UiNotifier& Ui() { return *g_notifier.load(); }

void ShowCallRow(CallSession* session, const char* text, int length) {
  if (!session) return;
  session->flags |= kSessionRowShown;
  Ui().ShowCallStatus(session, text, length, kCallRowAdded);
}

void RemoveCallRow(CallSession* session) {
  if (!session || !(session->flags & kSessionRowShown)) return;
  // Cleared before the notice, so a second call for the same row does nothing.
  session->flags &= ~kSessionRowShown;
  Ui().ShowCallStatus(session, nullptr, 0, kCallRowRemoved);
}

void PostCallLogLine(int length, const char* text, const SipMessage* message, const CallSession* session) {
  char header[128];
  int headerLength;
  LocalTime t = NowLocal();
  // An outgoing call is logged with the target dialled, others with the first Contact or else the
  // From address. With neither a call nor a message to name, nothing is logged.
  if (session && session->outgoing) {
    headerLength = std::snprintf(header, sizeof header, "  %02u:%02u:%02u  sip:%.*s\r\n", t.hour, t.minute,
                                 t.second, session->target.length, session->target.text);
  } else if (message) {
    const SipToken& uri = message->contactCount > 0 ? message->contact[0].uri.whole : message->from.uri.whole;
    int n = uri.length < 50 ? uri.length : 50;
    headerLength = std::snprintf(header, sizeof header, "  %02u:%02u:%02u  %.*s\r\n", t.hour, t.minute,
                                 t.second, n, uri.text);
  } else {
    return;
  }
  if (headerLength < 0) return;
  // snprintf returns the length the full text would have had: for 200 the buffer holds 127
  // characters and the terminator.
  if (headerLength >= static_cast<int>(sizeof header)) headerLength = sizeof header - 1;
  // Trailing white space is cut, but not below two characters: "ok\r\n" goes from 4 to 2.
  while (length > 2 && text) {
    char c = text[length - 1];
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
    --length;
  }
  Ui().AddCallLogLine(length, text, headerLength, header);
}

void FatalExit(const char* text) {
  Ui().FatalMessage(text, nullptr, 0);
  // Ends the process even when the installed notifier returns from FatalMessage.
  std::_Exit(255);
}

}  // namespace zolu
