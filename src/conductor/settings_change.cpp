#include "conductor/settings_change.h"

#include <cstdio>

#include "conductor/engine_control.h"
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/tone_request.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "sip/call_control.h"
#include "sip/receive_thread.h"
#include "sip/registration.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

void Ask(uint32_t change) {
  Guard lock(sessionLock);
  engine.settingsChanged |= change;
}

void MoveSipPort() {
  uint16_t oldPort = engine.sipPort;
  int wanted = appConfig.sipport;
  if (wanted == oldPort) return;
  int fresh = TryOpenSipSocket(wanted);
  if (fresh < 0) {
    // Taken by another program: the phone stays reachable where it was, and the
    // setting follows (it is saved again when the phone ends).
    appConfig.sipport = oldPort;
    char text[96];
    std::snprintf(text, sizeof text, "SIP client already in use,\nPort=%d\nThe phone stays on port %u.", wanted,
                  oldPort);
    Ui().ShowMessage(nullptr, text, "Error", 0);
    return;
  }
  bool registered = IsRegistered();
  if (registered) {
    Dial("unG:", kDialRegister, nullptr, nullptr);
    for (int i = 0; i < 11 && IsRegistered(); ++i) SleepMs(200);
  }
  // The receive thread blocks on the old socket: hand it the new one first,
  // then wake it there, and close the old one once it has moved.
  int old = engine.sipSocket;
  engine.sipPort = static_cast<uint16_t>(wanted);
  engine.sipSocket = fresh;
  WakeReceiveThread(oldPort);
  SleepMs(50);
  UdpClose(old);
  if (registered) Dial("reG:", kDialRegister, nullptr, nullptr);
}

}  // namespace

void RequestDeviceChange() { Ask(kAudioDevicesChanged); }

void RequestSipPortChange() { Ask(kSipPortChanged); }

void ApplySettingsChange() {
  uint32_t changes;
  {
    Guard lock(sessionLock);
    changes = engine.settingsChanged;
  }
  if (changes & kAudioDevicesChanged) RequestTone(kToneReopenOutput);
  if (changes & kSipPortChanged) MoveSipPort();
  Guard lock(sessionLock);
  engine.settingsChanged &= ~changes;
}

}  // namespace zolu
