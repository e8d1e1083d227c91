// What the engine tells the user. Engine threads call these with sessionLock
// held, so an implementation must neither call back into the engine nor wait
// for it; only the message boxes run a modal wait, and the engine raises them
// where it holds no lock.
#pragma once
#include <cstdint>

namespace zolu {

struct CallSession;
struct ConversationRecord;

enum CallStatusKind : int { kCallRowAdded = 1, kCallRowRemoved = 2, kCallConnected = 3 };

class UiNotifier {
 public:
  virtual ~UiNotifier() = default;
  virtual void ShowCallStatus(CallSession* session, const char* text, int length, int kind) = 0;
  virtual void OnRingState(int state) = 0;
  virtual void OnRingStopped() = 0;
  virtual void RefreshCallList() = 0;
  virtual void KeepChatsAlive() = 0;
  virtual void ForceReplyTo(int code, int size, void* chatContext) = 0;
  virtual void AddCallLogLine(int length, const char* text, int headerLength, const char* header) = 0;
  virtual void DeliverChatRecord(ConversationRecord* record, const char* text, int length) = 0;
  // 1 when the user pressed Ok, 0 otherwise, -1 when the text is longer than 500 characters.
  virtual int ShowMessage(void* owner, const char* text, const char* title, int kind) = 0;
  // ShowMessage, then the process ends with exit code -1 unless mode is 1.
  virtual void FatalMessage(const char* text, const char* title, int mode) = 0;
  virtual void ShowLevels(int first, int second, int total) = 0;
  virtual void PutNumber(const char* text, int length) = 0;
  virtual void OnHandsetKey(int character) = 0;
  virtual void OnHandsetHook(int onHook) = 0;
  // Repaint request (0x461) for a file-transfer row's window.
  virtual void RepaintTransferRow(uintptr_t window) { (void)window; }
};

// The front end installs its notifier before StartEngine. Never null: a silent
// notifier stands in until then.
void SetNotifier(UiNotifier* notifier);
UiNotifier& Ui();

// A call row, added once and removed once: removal of a row never shown is
// dropped, and so is a second removal.
void ShowCallRow(CallSession* session, const char* text, int length);
void RemoveCallRow(CallSession* session);

// Formats a call-log line (time and peer header) and hands it to AddCallLogLine.
struct SipMessage;
void PostCallLogLine(int length, const char* text, const SipMessage* message, const CallSession* session);

// Ends the process the way a fatal box does: the box, then exit code -1 (255).
[[noreturn]] void FatalExit(const char* text);

}  // namespace zolu
