// The terminal front end's side of the engine's notifications: one line each.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>

#include "console/console_handset.h"
#include "engine/notifier.h"
#include "media/handset/handset_control.h"

namespace zolu {

class ConsoleNotifier final : public UiNotifier {
 public:
  explicit ConsoleNotifier(FILE* out, bool answerYes) : out_(out), yes_(answerYes) {}

  void ShowCallStatus(CallSession* session, const char* text, int length, int kind) override;
  void OnRingState(int state) override;
  void OnRingStopped() override;
  void RefreshCallList() override {}
  void KeepChatsAlive() override;
  void ForceReplyTo(int code, int size, void* chatContext) override;
  void AddCallLogLine(int length, const char* text, int headerLength, const char* header) override;
  void DeliverChatRecord(ConversationRecord* record, const char* text, int length) override;
  int ShowMessage(void* owner, const char* text, const char* title, int kind) override;
  void FatalMessage(const char* text, const char* title, int mode) override;
  void ShowLevels(int, int, int) override {}
  void PutNumber(const char*, int) override {}
  void OnHandsetKey(int character) override;
  void OnHandsetHook(int onHook) override;
  void RepaintTransferRow(uintptr_t window) override;

  // Prints one line (texts with line breaks escaped).
  void Line(const std::string& line);

 private:
  FILE* out_;
  bool yes_;
  std::mutex m_;
  ConsoleHandsetHost handsetHost_;
  HandsetControl handset_{handsetHost_};
};

// Line breaks inside a text become the two characters "\n" (CR is dropped).
std::string EscapeText(const char* text, int length);

}  // namespace zolu
