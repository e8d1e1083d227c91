/*
 * Takes the engine down in an order where each step still has what it needs: log out while
 * messages can still be received, save the settings, hang up the calls, then end supervision, the
 * receive thread, the sockets and the tones. The polling waits are bounded, so a server that never
 * answers delays the exit but does not block it.
 */
#include <arpa/inet.h>

#include <atomic>

#include "conductor/engine_control.h"
#include "conductor/supervision.h"
#include "engine/phone_engine.h"
#include "media/capture_thread.h"
#include "media/payload_codec.h"
#include "media/tone_request.h"
#include "media/tone_thread.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "sip/call_control.h"
#include "sip/receive_thread.h"
#include "sip/registration.h"
#include "storage/app_config.h"
#include "storage/config_file.h"

namespace zolu {

void StopEngine() {
  RequestTone(kToneEnd);
  bool registered = IsRegistered();
  if (registered) {
    engine.registrationFlags |= kRegLoggingOut;
    StartRegistration();
  }
  std::atomic_ref<int>(engine.shuttingDown).store(1);
  // The waits below keep their bounds (2.2 s, 4.1 s, 2.1 s) but look often, so
  // that shutdown ends as soon as what it waits for has happened.
  if (registered)
    for (int i = 0; i < 110 && IsRegistered(); ++i) SleepMs(20);

  // Copied after the logout so that any number it used is saved too; StartEngine reads it back.
  appConfig.cseq = engine.cseq;
  SaveConfig(ConfigPath(), &engine.codecList);

  for (CallSession& s : sessions)
    if (s.inUse) HangUp(&s);
  WaitForCaptureThread(500);
  for (int i = 0; i < 410 && std::atomic_ref<int>(engine.activeSessions).load() > 0; ++i) SleepMs(10);

  std::atomic_ref<int>(engine.running).store(0);
  WakeSupervision();
  for (int i = 0; i < 210 && SupervisionAlive(); ++i) SleepMs(10);
  JoinSupervision();

  WakeReceiveThread(engine.sipPort);
  JoinReceiveThread();
  SleepMs(50);
  UdpClose(engine.wakeSocket);
  UdpClose(engine.sipSocket);
  engine.wakeSocket = engine.sipSocket = -1;
  SleepMs(50);
  StopToneThread();
  ReleaseSharedEncoders();
}

}  // namespace zolu
