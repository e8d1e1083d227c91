/*
 * Runs a below-normal-priority thread that keeps the engine's clocks, starts registrations that
 * have come due, serves the sessions in use and, while none is active, applies changed settings.
 * ThreadMain calls SupervisionBegin once, then alternates a wait on g_wake with SupervisionTick,
 * whose result is the length of the next wait. Each tick sets engine.nowMs before anything else is
 * timed, because the millisecond due times are compared with it. The loop ends when engine.running
 * is 0, and WakeSupervision makes it look at once.
 */
#include "conductor/supervision.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "conductor/engine_control.h"
#include "conductor/settings_change.h"
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/tone_request.h"
#include "messaging/file_transfer.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "platform/threads.h"
#include "sip/call_control.h"
#include "sip/composer.h"
#include "sip/receive_thread.h"
#include "sip/registration.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

std::thread g_thread;
std::atomic<bool> g_alive{false};
// Set at shutdown, so that the thread does not sleep out its interval.
Event g_wake;
uint32_t g_keepAliveDue;
uint32_t g_listRefreshDue;
bool g_keepAlivePass;
bool g_registrarKeepAliveSent;
bool g_ringIssued;

// Zero means that no time is set. The signed difference keeps the order right when the counter
// wraps: with when 0xFFFFFFF0 and nowMs 0x10 it is 32, so the time has passed. This holds for
// times less than 2^31 ms from now.
bool Passed(uint32_t when) { return when != 0 && static_cast<int32_t>(engine.nowMs - when) >= 0; }

bool Running() { return std::atomic_ref<int>(engine.running).load() != 0; }

void RingTimeout(CallSession& s) {
  bool voice = s.kind == kSessionCall;
  {
    Guard lock(sessionLock);
    // SessionDuties looked at the state without the lock, so it is tested again here: a call
    // answered or ended in between must not get a 480.
    if (!s.inUse || s.state != 180 || s.txState != kTxRinging) return;
    // Leaving state 180 also opens the retransmit branch of SessionDuties, which skips ringing
    // sessions, to repeats of this answer.
    s.state = 480;
    s.txState = kTxFinalRepeat;
    SendCanned(480, &s.dialog, &s);
  }
  if (voice) {
    RemoveCallRow(&s);
    PostCallLogLine(11, "Missed call", &s.dialog, &s);
    RequestTone(kToneStop);
    Ui().OnRingState(-1);
  }
}

void SessionDuties() {
  // RTP receivers blocked in a read are woken with a 4-byte datagram.
  for (CallSession& s : sessions) {
    if (!s.inUse || !std::atomic_ref<int>(s.mediaActive).load()) continue;
    uint32_t wake = std::atomic_ref<uint32_t>(s.rtpWakeTime).load();
    // A last length of 4 is taken as a wake-up that has already arrived, so no more are sent.
    if (Passed(wake) && s.lastRecvLength != 4)
      UdpSendTo(engine.wakeSocket, &wake, 4, htonl(INADDR_LOOPBACK), s.rtpPort);
  }
  for (CallSession& s : sessions) {
    if (!s.inUse) continue;
    PostTransferProgress(&s);
    // With an end time set, a session gets no more retransmissions, ringing or keep-alives here;
    // it only waits for EndSession.
    if (s.endTime) {
      if (Passed(s.endTime)) {
        Guard lock(sessionLock);
        if (s.inUse && s.endTime && Passed(s.endTime)) EndSession(kEndNormal, &s);
        continue;
      }
    } else if (s.state != 0 && s.txState != 0 && Passed(s.nextRetransmit) && s.retransmitsLeft > 0 &&
               s.state != 180) {
      Guard lock(sessionLock);
      if (s.inUse && s.retransmitsLeft > 0) SendSessionBuffer(&s);
      continue;
    }
    if (s.state == 180 && s.txState == kTxRinging && s.endTime == 0) {
      // One ring request per tick is enough for several ringing calls. With ringWCA off, a new
      // call stays silent while a media session exists.
      if (!g_ringIssued && s.kind == kSessionCall && (appConfig.ringWCA || engine.mediaSessions == 0)) {
        RequestTone(kToneRing);
        g_ringIssued = true;
      }
      if (Passed(s.deadline)) {
        RingTimeout(s);
        continue;
      }
    }
    if (g_keepAlivePass && s.endTime == 0 && s.peerIp)
      SendKeepAlive(engine.sipSocket, s.peerIp, static_cast<uint16_t>(s.peerSipPort ? s.peerSipPort : 5060));
    if (s.txState == 0 && s.deadline) s.deadline = 0;
  }
  if (Passed(g_listRefreshDue) || g_listRefreshDue == 0) {
    Ui().RefreshCallList();
    // With 250 ms ticks, 900 ms means a refresh on every fourth tick. A sum that wraps to 0
    // becomes 1, as 0 would count as due at once.
    uint32_t next = engine.nowMs + (engine.activeSessions >= 4 ? 3000 : 900);
    g_listRefreshDue = next ? next : 1;
  }
}

void ThreadMain() {
  SetCurrentThreadPriority(ThreadPriority::BelowNormal);
  SupervisionBegin();
  int sleepMs = 250;
  while (Running()) {
    g_wake.Wait(engine.shuttingDown ? 300 : sleepMs);
    if (!Running()) break;
    sleepMs = SupervisionTick();
  }
  g_alive = false;
}

}  // namespace

// The registrar is matched by address and socket, not by port.
void SendKeepAlive(int socket, uint32_t ip, uint16_t port) {
  if (g_registrarKeepAliveSent && ip == engine.registrarIp && socket == engine.sipSocket) return;
  UdpSendTo(socket, "", 0, ip, port);
}

void SupervisionBegin() {
  engine.clockSeconds = 1;
  engine.nowMs = TickMs();
  TellSettingsReset();
  StartNetwork();
  engine.clockBase = engine.nowMs;
  g_keepAliveDue = 0;
  g_listRefreshDue = 0;
  g_ringIssued = false;
}

int SupervisionTick() {
  int sleepMs = 250;
  // Without a PC speaker the audible ring is the ring melody alone.
  g_ringIssued = false;
  engine.nowMs = TickMs();
  StartNetwork();
  // The seconds clock moves in steps of at least 20 s; the part of a second not
  // yet counted stays in clockBase, so the clock does not fall behind.
  if (engine.nowMs - engine.clockBase > 20000) {
    // At 20700 ms since clockBase, the clock gains 20 s and clockBase moves by 20000, which leaves
    // 700 ms for the next step.
    uint32_t seconds = (engine.nowMs - engine.clockBase) / 1000;
    engine.clockSeconds += seconds;
    engine.clockBase += seconds * 1000;
  }
  g_keepAlivePass = false;
  if (engine.networkStarted) {
    bool refreshDue = engine.registrationRefresh && engine.registrationRefresh < engine.clockSeconds;
    bool retryDue = engine.registrationRetry && engine.registrationRetry < engine.clockSeconds && appConfig.autoLogin;
    bool busy = engine.registrationFlags & (kRegLoggingIn | kRegLoggingOut | kRegFirstLogin);
    if ((refreshDue || retryDue) && !busy && appConfig.loginname[0] && appConfig.pwd[0]) {
      // Set before the start, so that the next ticks see busy and do not begin a second
      // registration.
      engine.registrationFlags |= kRegLoggingIn;
      StartRegistration();
    }
    // Valid for one pass: SendKeepAlive reads it for the sessions below, and for callers reached
    // through KeepChatsAlive at the end of the tick.
    g_registrarKeepAliveSent = false;
    if (engine.netFlags && (g_keepAliveDue == 0 || Passed(g_keepAliveDue))) {
      g_keepAliveDue = engine.nowMs + 20000;
      g_keepAlivePass = true;
      if (IsRegistered() && engine.registrarIp) {
        UdpSendTo(engine.sipSocket, "", 0, engine.registrarIp, engine.registrarPort ? engine.registrarPort : 5060);
        g_registrarKeepAliveSent = true;
      }
    }
  }
  if (engine.activeSessions != 0) {
    sleepMs = 250;
    SessionDuties();
  } else if (engine.settingsChanged) {
    sleepMs = 1000;
    // This may hold the thread for over 2 s: a port move waits up to 11 times 200 ms for the
    // logout.
    ApplySettingsChange();
  }
  if (Passed(engine.toneStopTime)) {
    RequestTone(kToneStop);
    engine.toneStopTime = 0;
  }
  if (g_keepAlivePass) Ui().KeepChatsAlive();
  return sleepMs;
}

void StartSupervision() {
  g_wake.Reset();
  // Set before the thread exists; set afterwards, it could overwrite the false of a thread that
  // has already ended.
  g_alive = true;
  g_thread = std::thread(ThreadMain);
}

bool SupervisionAlive() { return g_alive.load(); }

void WakeSupervision() { g_wake.Set(); }

void JoinSupervision() {
  if (g_thread.joinable()) g_thread.join();
}

}  // namespace zolu
