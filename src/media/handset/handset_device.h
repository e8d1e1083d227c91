// The handset device: a telephone set on a subscriber-line chip behind the
// adapter library. The base class is a device that does nothing; SlicHandset
// drives the chip's registers.
#pragma once
#include <cstdint>

namespace zolu {

// Event codes of PollEvent: 0-9 digits (0 for the chip's 10), 11 '*', 12 '#',
// 256 on hook, 257 off hook.
enum HandsetEvent : int { kHandsetNoEvent = -1, kHandsetStar = 11, kHandsetHash = 12, kHandsetOnHook = 256,
                          kHandsetOffHook = 257 };

// Key codes of GetKey beyond the digit characters.
enum HandsetKeyCode : int { kHandsetKeyStar = 106, kHandsetKeyHash = 136, kHandsetKeyOffHook = 142,
                            kHandsetKeyOnHook = 143 };

enum HandsetTone : int { kHandsetDialTone = 0, kHandsetBusyTone = 1, kHandsetRinging = 2 };

class HandsetDevice {
 public:
  explicit HandsetDevice(int law) : law_(law) {}
  virtual ~HandsetDevice() = default;
  virtual int Init() { return 1; }
  virtual int PollEvent() {
    event_ = kHandsetNoEvent;
    return 0;
  }
  virtual int GetKey() { return 0; }
  virtual int SetRinging(bool on) {
    (void)on;
    return 0;
  }
  virtual int IsOffHook() { return 1; }
  virtual int SetTone(int type, bool on) {
    (void)type;
    (void)on;
    return 0;
  }
  int Event() const { return event_; }

 protected:
  int event_ = kHandsetNoEvent;
  int law_;
};

class SlicHandset final : public HandsetDevice {
 public:
  explicit SlicHandset(int law) : HandsetDevice(law) {}
  int Init() override;
  int PollEvent() override;
  int GetKey() override;
  int SetRinging(bool on) override;
  int IsOffHook() override;
  int SetTone(int type, bool on) override;

  int SetOscillators(double f1, double f2, double tOn, double tOff);
  int LoadIndirectRegisters();
  int PowerUpConverter();
  int InitSlic(int law);
};

// Where the oscillator set-up is written for the developer; by default to
// stderr when ZOLU_HANDSET_DEBUG is set, else nowhere.
using HandsetDebugSink = void (*)(const char* text);
void SetHandsetDebugSink(HandsetDebugSink sink);

}  // namespace zolu
