// The windowed phone's side of the engine's notifications: each one posts to the main
// window or changes a list under the list's own lock, and none waits for the user-interface
// thread except the message boxes.
#pragma once
#include <cstdint>

#include "engine/notifier.h"

namespace zolu {

class ShellNotifier final : public UiNotifier {
 public:
  void ShowCallStatus(CallSession* session, const char* text, int length, int kind) override;
  void OnRingState(int state) override;
  void OnRingStopped() override;
  void RefreshCallList() override;
  void KeepChatsAlive() override;
  void ForceReplyTo(int code, int size, void* chatContext) override;
  void AddCallLogLine(int length, const char* text, int headerLength, const char* header) override;
  void DeliverChatRecord(ConversationRecord* record, const char* text, int length) override;
  int ShowMessage(void* owner, const char* text, const char* title, int kind) override;
  void FatalMessage(const char* text, const char* title, int mode) override;
  void ShowLevels(int first, int second, int total) override;
  void PutNumber(const char* text, int length) override;
  void OnHandsetKey(int character) override;
  void OnHandsetHook(int onHook) override;
  void RepaintTransferRow(uintptr_t window) override;
};

// What the chat windows' code plugs in; unset ones do nothing.
struct ChatHooks {
  void (*keepAlive)() = nullptr;
  void (*forceReplyTo)(void* chatContext) = nullptr;
  void (*deliver)(ConversationRecord* record, const char* text, int length) = nullptr;
  void (*repaintTransferRow)(uintptr_t window) = nullptr;
};
extern ChatHooks chatHooks;

ShellNotifier& shellNotifier();

}  // namespace zolu
