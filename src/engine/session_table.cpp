/*
 * Holds the engine record, the fixed session table and the lock, and does the slot bookkeeping.
 * AllocSession marks a slot as used and FreeSession zeroes it, so the next session in that slot
 * starts from cleared fields. Both adjust activeSessions, which the supervision tick and the
 * shutdown wait read. The functions here do not take sessionLock themselves.
 */
#include <cstring>

#include "engine/notifier.h"
#include "engine/phone_engine.h"

namespace zolu {

PhoneEngine engine;
CallSession sessions[kSessionSlots];
CriticalSection sessionLock;

// Answering a refused request needs the composer; the SIP layer installs it so
// that the engine's slot table does not depend on SIP code.
static void (*g_busyAnswer)(const SipMessage*) = nullptr;
void SetBusyAnswer(void (*answer)(const SipMessage*)) { g_busyAnswer = answer; }

int AllocSession(const SipMessage* message) {
  if (!engine.shuttingDown) {
    for (int i = 0; i < kSessionSlots; ++i) {
      CallSession& s = sessions[i];
      if (s.inUse) continue;
      s.index = i;
      s.inUse = 1;
      // Slots are reused, so the serial tells one use of a slot from the next.
      s.serial = ++engine.sessionSerial;
      if (message) s.peerIp = message->sourceIp;
      ++engine.activeSessions;
      return i;
    }
  }
  if (message) {
    if (g_busyAnswer) g_busyAnswer(message);
    PostCallLogLine(11, "Missed call", message, nullptr);
  }
  return -1;
}

void FreeSession(int slot) {
  if (slot < 0 || slot >= kSessionSlots) return;
  CallSession& s = sessions[slot];
  if (!s.inUse) return;
  // The transfer's lock is a heap object; it must be deleted before the memset below wipes the
  // pointer to it.
  if (s.kind == kSessionFileTransfer && s.transfer.lock) delete s.transfer.lock;
  if (engine.selectedSession == &s) engine.selectedSession = nullptr;
  --engine.activeSessions;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
}

CallSession* FindSessionByState(int value) {
  for (CallSession& s : sessions)
    if (s.inUse && s.state == value) return &s;
  return nullptr;
}

CallSession* ValidSession(const void* reference) {
  // Addresses are compared without reading through the reference, so a null or foreign pointer is
  // harmless. A free slot still matches; inUse is not tested here.
  for (CallSession& s : sessions)
    if (&s == reference) return &s;
  return nullptr;
}

void SanitiseUserName(char* name) {
  for (char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_';
    if (!ok) *p = '_';
  }
}

}  // namespace zolu
