// What a front end does with the handset: ringing it for an incoming call,
// busy tone when the peer is gone, the hook switch answering, ending and
// giving dial tone, and its keys typing into the number to dial.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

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

// Ring notices come from engine threads, hook and key events from the handset
// thread. A front end whose actions must run on its own thread takes each event
// in two halves: Accept... where it arrives, ...Changed / Key on its thread.
class HandsetControl {
 public:
  explicit HandsetControl(HandsetHost& host) : host_(host) {}
  void OnRingState(int state);
  void OnRingStopped();
  void OnHandsetHook(int onHook) {
    if (AcceptHook(onHook)) HookChanged();
  }
  void OnHandsetKey(int character) {
    if (AcceptKey()) Key(character);
  }

  // True when the hook event is a change to act on (not contact bounce).
  bool AcceptHook(int onHook);
  // Answers, ends, or gives dial tone, by the state AcceptHook took.
  void HookChanged();
  // Keys count only while the receiver is lifted.
  bool AcceptKey() const { return offHook_.load(); }
  void Key(int character);

  bool OffHook() const { return offHook_.load(); }
  bool RingsForHandset() const { return ringing_.load(); }

 private:
  HandsetHost& host_;
  std::atomic<bool> offHook_{false};
  std::atomic<bool> ringing_{false};
  std::mutex hookLock_;
  bool seenHook_ = false;
  uint32_t lastHookMs_ = 0;
};

}  // namespace zolu
