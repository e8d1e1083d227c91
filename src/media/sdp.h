// SDP offer and answer: composing our bodies, parsing the peer's, choosing the payload.
#pragma once

#include "engine/call_session.h"
#include "media/sdp_info.h"
#include "sip/sip_message.h"

namespace zolu {

// Writes the SDP body for a session (answered = the request a response answers,
// nullptr for a request). Returns the characters written; the text is NUL-terminated.
int ComposeSdp(CallSession* session, const SipMessage* answered, char* out);
// record must be zeroed; text is the body followed by the 8 bytes the receiver appends.
int ParseSdp(SdpInfo* record, const char* text);
// The payload the session will send, or -1.
int SelectSendPayload(CallSession* session, const SdpInfo* peer);

}  // namespace zolu
