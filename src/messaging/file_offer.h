// The two ends of a file offer in call control: preparing our own, and handing a
// received one to the user interface.
#pragma once

#include "engine/call_session.h"
#include "engine/sip_message.h"

namespace zolu {

// Opens the file to offer and marks the session as a file transfer (size, path).
// Returns 0, or -1 when the file cannot be opened.
int PrepareFileOffer(CallSession* session, const char* path);
// Delivers a received offer (the INVITE) to the user interface as a record of kind 2.
void OfferReceivedFile(const SipMessage* invite, CallSession* session);

}  // namespace zolu
