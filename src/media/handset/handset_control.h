// What a front end does with the handset: ringing it for an incoming call,
// busy tone when the peer is gone, the hook switch answering, ending and
// giving dial tone, and its keys typing into the number to dial.
#pragma once
#include <cstdint>

namespace zolu {

// The front end's side: its number box and its call list.
class HandsetHost {
 public:
  virtual ~HandsetHost() = default;
  // The front end shows a call (its call list is up).
  virtual bool ShowsCall() = 0;
  virtual void ClearNumber() = 0;
  virtual void TypeIntoNumber(char character) = 0;
  // As the call button with the number box's text.
  virtual void DialNumber() = 0;
  // Answers the call that rings.
  virtual void AnswerRingingCall() = 0;
  virtual void EndSelectedCall() = 0;
};

class HandsetControl {
 public:
  explicit HandsetControl(HandsetHost& host) : host_(host) {}
  // The notifications, as the engine and the handset thread give them.
  void OnRingState(int state);
  void OnRingStopped();
  void OnHandsetHook(int onHook);
  void OnHandsetKey(int character);

  bool OffHook() const { return offHook_; }
  bool RingsForHandset() const { return ringing_; }

 private:
  HandsetHost& host_;
  bool offHook_ = false;
  bool ringing_ = false;
  bool seenHook_ = false;
  uint32_t lastHookMs_ = 0;
};

}  // namespace zolu
