// Registration state: the engine fields that say whether and where the phone is
// logged in, and the outcomes of a REGISTER transaction.
#pragma once

#include "engine/call_session.h"
#include "engine/sip_message.h"

namespace zolu {

// registrarHost returns to the configured default.
void ResetRegistrarHost();
// Dials the registrar with kind REGISTER (log-in, refresh, log-out alike; the
// registration flags say which).
void StartRegistration();
bool IsRegistered();
// The REGISTER failed with a reason (cut to 200 characters).
void RegistrationFailed(CallSession* session, const char* reason, int length);
// A REGISTER session ended while still waiting for its answer.
void RegistrationLost(CallSession* session);
// A 200 answered the REGISTER of this session.
void RegistrationSucceeded(const SipMessage* response, CallSession* session);

}  // namespace zolu
