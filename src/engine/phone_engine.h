// The process-wide engine record and the session table.
#pragma once
#include <cstdint>

#include "engine/call_session.h"
#include "engine/string_pool.h"
#include "platform/threads.h"
#include "storage/codec_list.h"

namespace zolu {

// netFlags bits (the NAT-type bits are set by the STUN test).
enum NetFlags : uint32_t {
  kNetFullCone = 0x01,
  kNetSymmetric = 0x02,
  kNetRestricted = 0x04,
  kNetNoStunAnswer = 0x08,
  kNetTestTwoUnanswered = 0x10,
  kNetBehindNat = 0x20,
  kNetReceiveStarted = 0x40,
};

enum RegistrationFlags : uint32_t {
  kRegLoggingIn = 1,
  kRegLoggingOut = 2,
  kRegFirstLogin = 4,
};

enum SettingsChanged : uint32_t {
  kAudioDevicesChanged = 1,
  kSipPortChanged = 2,
};

struct PhoneEngine {
  // Plain words shared between threads; read them with std::atomic_ref where a
  // thread polls them.
  int running;
  int shuttingDown;
  int networkStarted;
  uint32_t netFlags;

  Slice localUserName;
  uint16_t sipPort;
  Slice sipPortText;
  uint16_t publicPort;
  uint32_t localIp;  // network order
  Slice localIpText;

  int sipSocket;
  int wakeSocket;

  char registrarHost[129];  // starts from the setting, changed by log-in
  uint32_t registrarIp;
  uint16_t registrarPort;
  uint32_t registrationRefresh;
  uint32_t registrationRetry;
  uint32_t registrationFlags;

  uint32_t nowMs;
  uint32_t clockSeconds;
  uint32_t clockBase;

  uint32_t cseq;
  uint32_t idSeed;

  int activeSessions;
  uint32_t sessionSerial;
  int mediaSessions;
  CallSession* selectedSession;
  uint32_t toneStopTime;
  uint32_t settingsChanged;

  LocalCodecList codecList;
  StringPool pool;
  void* mediaShared;  // the shared GSM encoder state
};

extern PhoneEngine engine;
extern CallSession sessions[kSessionSlots];
// The engine's only lock; re-entrant like a critical section.
extern CriticalSection sessionLock;

// A timer value ms after engine.nowMs; never 0, which means "not set".
inline uint32_t LaterMs(uint32_t ms) {
  uint32_t t = engine.nowMs + ms;
  return t ? t : 1;
}

// Slot bookkeeping.
// Takes the first free slot (none while shutting down). A received message that
// finds no slot is answered "486 Busy Here" and logged as a missed call.
int AllocSession(const SipMessage* message);
void SetBusyAnswer(void (*answer)(const SipMessage*));
void FreeSession(int slot);
CallSession* FindSessionByState(int value);
// The session for a slot reference handed out to the user interface, or nullptr.
CallSession* ValidSession(const void* reference);

// Addresses.
int IsPrivateAddress(uint32_t ip);  // ip in network order
uint32_t ParseDottedQuad(int length, const char* text);  // first group in the top byte
int FormatAddress(uint32_t ip, char* buffer);  // "%u.%u.%u.%u" of the bytes in memory order

// Replaces every character outside 0-9, a-z, A-Z, "." and "_" by "_".
void SanitiseUserName(char* name);

}  // namespace zolu
