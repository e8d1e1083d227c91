// A notifier that shows nothing and answers every question No; tests derive
// from it and override only the notifications they watch.
#pragma once
#include "engine/notifier.h"

namespace zolu::testing_support {

class QuietNotifier : public UiNotifier {
 public:
  void ShowCallStatus(CallSession*, const char*, int, int) override {}
  void OnRingState(int) override {}
  void OnRingStopped() override {}
  void RefreshCallList() override {}
  void KeepChatsAlive() override {}
  void ForceReplyTo(int, int, void*) override {}
  void AddCallLogLine(int, const char*, int, const char*) override {}
  void DeliverChatRecord(ConversationRecord*, const char*, int) override {}
  int ShowMessage(void*, const char*, const char*, int) override { return 0; }
  void FatalMessage(const char*, const char*, int) override {}
  void ShowLevels(int, int, int) override {}
  void PutNumber(const char*, int) override {}
  void OnHandsetKey(int) override {}
  void OnHandsetHook(int) override {}
};

}  // namespace zolu::testing_support
