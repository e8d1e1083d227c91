/*
 * Takes the first word of a line as the command and runs it against the engine. Single-word
 * arguments come from the stream, while free text such as a message or a path comes from Rest,
 * which keeps its inner spaces. Calls and logins go to call control, messages and files to
 * ConsoleConversations, and the status and playout answers are built here from engine state. A
 * failed command prints an error line and still returns 0, so the input loop goes on.
 */
#include "console/console_commands.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "console/conversations.h"
#include "engine/phone_engine.h"
#include "media/capture_thread.h"
#include "platform/clock.h"
#include "messaging/file_transfer.h"
#include "sip/call_control.h"
#include "sip/registration.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

// The rest of the line after the first word (and the spaces after it).
std::string Rest(const std::string& line, size_t words) {
  // Each round skips spaces and then one word; too few words give an empty string. With words = 2,
  // "msg  bob hi  there" moves pos to 3, then to 8, and returns "hi  there" from 9.
  size_t pos = 0;
  for (size_t w = 0; w < words; ++w) {
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return {};
    pos = line.find(' ', pos);
    if (pos == std::string::npos) return {};
  }
  pos = line.find_first_not_of(' ', pos);
  return pos == std::string::npos ? std::string() : line.substr(pos);
}

// Takes a whole decimal number from 0 to kSessionSlots - 1; empty text, "3x" or a number out of
// range gives null. The slot may be unused, so a caller that needs a live session has to test
// inUse itself.
CallSession* SlotArgument(const std::string& text) {
  if (text.empty()) return nullptr;
  char* end = nullptr;
  long slot = std::strtol(text.c_str(), &end, 10);
  if (*end || slot < 0 || slot >= kSessionSlots) return nullptr;
  return &sessions[slot];
}

}  // namespace

CallSession* CurrentCall() {
  if (engine.selectedSession) return engine.selectedSession;
  CallSession* s = nullptr;
  // The loop runs to the end, so the match in the highest slot wins, which need not be the newest
  // call. Registrations, messages and option queries also occupy slots and are passed over.
  for (CallSession& c : sessions)
    if (c.inUse && c.kind == kSessionCall && c.state != kRegister && c.state != kMessage && c.state != kOptions) s = &c;
  return s;
}

// The local address is printed by its length and needs no terminating zero. An empty natip prints
// as "-", so the public field is never blank.
std::string StatusLine() {
  char line[256];
  std::snprintf(line, sizeof line, "status registered=%d sessions=%d netflags=0x%02X local=%.*s public=%s",
                IsRegistered() ? 1 : 0, engine.activeSessions, engine.netFlags, engine.localIpText.length,
                engine.localIpText.text ? engine.localIpText.text : "", appConfig.natip[0] ? appConfig.natip : "-");
  return line;
}

// heard adds the device's delay to the ring distance: 960 bytes are 60.0 ms, and with a deviceMs
// of 20 the line shows heard=80.0ms.
std::string PlayoutLine(const CallSession& s) {
  // Ring bytes are 16-bit samples at 8 kHz: 16 bytes a millisecond.
  auto ms = [](uint32_t bytes) { return bytes / 16.0; };
  const PlayoutStats& p = s.playoutStats;
  // Before its playout starts a call will play as the setting says.
  bool fixed = p.mode == kPlayoutModeNotStarted ? appConfig.playoutFixed != 0 : p.mode == kPlayoutModeFixed;
  char line[320];
  std::snprintf(line, sizeof line,
                "playout mode=%s target=%.1fms distance=%.1fms device=%ums heard=%.1fms packets=%u late=%u lost=%u "
                "resyncs=%u grown=%.1fms shrunk=%.1fms",
                fixed ? "fixed" : "adaptive", ms(p.targetBytes), ms(p.distanceBytes), p.deviceMs,
                ms(p.distanceBytes) + p.deviceMs,
                p.packets, p.late, s.lostPackets, p.resyncs, ms(p.grownBytes), ms(p.shrunkBytes));
  return line;
}

int RunConsoleCommand(const std::string& line, ConsoleNotifier& out) {
  std::istringstream in(line);
  std::string word;
  // A blank line is no error and prints nothing.
  if (!(in >> word)) return 0;
  if (word == "quit") return kConsoleQuit;
  if (word == "status") {
    out.Line(StatusLine());
  } else if (word == "dial") {
    std::string text = Rest(line, 1);
    AnswerOrDial(text.c_str(), kDialCall, nullptr, nullptr);
  } else if (word == "dtmf") {
    std::string keys = Rest(line, 1);
    int sent = 0;
    // Characters without a DTMF event are skipped, and the usage line appears only if not one key
    // was sent.
    for (char key : keys) {
      int event = DtmfEventForKey(key);
      if (event < 0) continue;
      // A key pressed while an event is still being sent would replace its
      // code, so each key waits for the one before (8 packets, 320 ms).
      for (int i = 0; i < 100 && CurrentDtmfEvent() >= 0 && CaptureThreadRunning(); ++i) SleepMs(10);
      // The wait above ends after 100 rounds of 10 ms, about a second, or once the capture thread
      // is no longer running, so an event that does not finish can't block the console for good.
      SendDtmf(event);
      ++sent;
    }
    if (!sent) out.Line("error usage: dtmf KEYS (0-9, *, #)");
  } else if (word == "answer") {
    // Only the selected session is answered here; unlike hangup, there is no fallback to another
    // call.
    AnswerOrDial("", kDialCall, engine.selectedSession, engine.selectedSession);
  } else if (word == "hangup") {
    std::string arg = Rest(line, 1);
    // The current call is meant only when no slot was typed. A bad slot gives an error rather than
    // ending some other call.
    CallSession* s = arg.empty() ? CurrentCall() : SlotArgument(arg);
    if (s) HangUp(s); else out.Line("error no call");
  } else if (word == "playout") {
    std::string arg = Rest(line, 1);
    CallSession* s = arg.empty() ? CurrentCall() : SlotArgument(arg);
    if (s && s->inUse && s->kind == kSessionCall) out.Line(PlayoutLine(*s));
    else out.Line("error no call");
  } else if (word == "select") {
    CallSession* s = SlotArgument(Rest(line, 1));
    if (s) SelectSession(s); else out.Line("error bad slot");
  } else if (word == "account") {
    // The settings window's account page: login name and password.
    std::string login, password;
    in >> login >> password;
    // snprintf cuts a long value to the field and ends it with a zero. A missing word leaves its
    // field empty, so "account" alone clears both.
    std::snprintf(appConfig.loginname, sizeof appConfig.loginname, "%s", login.c_str());
    std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "%s", password.c_str());
    out.Line("account set");
  } else if (word == "login") {
    Dial("reG:", kDialRegister, nullptr, nullptr);
  } else if (word == "logout") {
    Dial("unG:", kDialRegister, nullptr, nullptr);
  } else if (word == "msg") {
    std::string target;
    in >> target;
    std::string text = Rest(line, 2);
    if (target.empty() || text.empty()) out.Line("error usage: msg TARGET TEXT");
    else if (ConsoleConversations::Instance().SendMessage(target, text) < 0) out.Line("error message not sent");
  } else if (word == "send") {
    std::string target;
    in >> target;
    std::string path = Rest(line, 2);
    // Set inside the condition below, and printed only when the offer was made, so -1 is not shown
    // as a slot.
    int slot = -1;
    if (target.empty() || path.empty())
      out.Line("error usage: send TARGET PATH");
    else if ((slot = ConsoleConversations::Instance().SendFile(target, path)) < 0)
      out.Line("error file not offered");
    else
      out.Line("sending " + std::to_string(slot) + " " + path);
  } else if (word == "accept") {
    CallSession* s = SlotArgument(Rest(line, 1));
    // The kind is tested so that accept can't answer a voice call that holds the slot.
    if (!s || !s->inUse || s->kind != kSessionFileTransfer) out.Line("error no offer in that slot");
    else AnswerOrDial("", kDialCall, s, s);
  } else if (word == "cancel") {
    CallSession* s = SlotArgument(Rest(line, 1));
    // The same test keeps cancel from hanging up a voice call.
    if (!s || !s->inUse || s->kind != kSessionFileTransfer) {
      out.Line("error no transfer in that slot");
    } else {
      AbortFileTransfer(s);
      HangUp(s);
    }
  } else {
    out.Line("error unknown command " + word);
  }
  return 0;
}

}  // namespace zolu
