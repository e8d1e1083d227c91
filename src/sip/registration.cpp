/*
 * Turns the outcome of a REGISTER into the engine's registration fields. StartRegistration dials
 * registrarHost, and RegistrationSucceeded, RegistrationFailed and RegistrationLost each leave the
 * log-in, first-login and log-out flags clear. A non-zero registrationRefresh, a time on
 * engine.clockSeconds, is what IsRegistered takes as being logged in.
 */
#include "sip/registration.h"

#include <cstdio>
#include <cstring>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "sip/call_control.h"
#include "storage/app_config.h"

namespace zolu {

namespace {
constexpr char kUnable[] = "Unable to register with Zolu network";

// Leaves kRegLoggingOut alone because RegistrationFailed still tests it afterwards; both callers
// then clear it themselves.
void ClearRegistration() {
  engine.registrationRefresh = 0;
  engine.registrarIp = 0;
  engine.registrarPort = 0;
  engine.registrationFlags &= ~(kRegLoggingIn | kRegFirstLogin);
}
}  // namespace

void ResetRegistrarHost() {
  std::snprintf(engine.registrarHost, sizeof engine.registrarHost, "%s", appConfig.registrarHost);
}

void StartRegistration() { Dial(engine.registrarHost, kDialRegister, nullptr, nullptr); }

bool IsRegistered() { return engine.registrationRefresh != 0; }

void RegistrationFailed(CallSession* session, const char* reason, int length) {
  // The cap keeps the line whole: 36 characters of kUnable, 2 of separator and 200 of reason make
  // 238, which fits in 260, so n is the length really written.
  if (length > 200) length = 200;
  if (length < 0 || !reason) length = 0;
  ClearRegistration();
  // A failed log-out posts nothing and keeps the current registrarHost.
  if (!(engine.registrationFlags & kRegLoggingOut)) {
    ResetRegistrarHost();
    char line[260];
    int n = std::snprintf(line, sizeof line, "%s: %.*s", kUnable, length, reason ? reason : "");
    PostCallLogLine(n, line, nullptr, session);
  }
  engine.registrationFlags &= ~kRegLoggingOut;
}

void RegistrationLost(CallSession* session) {
  ClearRegistration();
  engine.registrationFlags &= ~kRegLoggingOut;
  PostCallLogLine(static_cast<int>(sizeof kUnable - 1), kUnable, nullptr, session);
}

void RegistrationSucceeded(const SipMessage* response, CallSession* session) {
  if (engine.registrationFlags & kRegLoggingOut) {
    engine.registrationFlags &= ~(kRegLoggingIn | kRegLoggingOut | kRegFirstLogin);
    engine.registrationRefresh = 0;
    engine.registrationRetry = 0;
    engine.registrarIp = 0;
    engine.registrarPort = 0;
    return;
  }
  uint32_t granted = appConfig.expires;
  if (response->expires.length > 0) {
    granted = static_cast<uint32_t>(response->expires.value);
  } else {
    // Without an Expires header the lifetime comes from the contact with this session's own host
    // and port, as the answer may list others. If none matches, the configured value stands.
    for (int i = 0; i < response->contactCount && i < kMaxContact; ++i) {
      const ContactEntry& c = response->contact[i];
      if (!(c.present & kContactExpires)) continue;
      if (c.uri.host.length != session->localAddress.length ||
          std::memcmp(c.uri.host.text, session->localAddress.text, static_cast<size_t>(c.uri.host.length)) != 0)
        continue;
      int port = c.uri.port.value ? c.uri.port.value : 5060;
      int own = session->localPort ? session->localPort : engine.sipPort;
      if (port != own) continue;
      granted = static_cast<uint32_t>(c.expires.value);
      break;
    }
  }
  // The refresh time lies at 10/11 of the lifetime, before it runs out: 3600 granted gives 36000 /
  // 11 = 3272 seconds.
  engine.registrationRefresh = engine.clockSeconds + granted * 10 / 11;
  engine.registrationFlags &= ~(kRegLoggingIn | kRegFirstLogin);
  engine.registrationRetry = 0;
}

}  // namespace zolu
