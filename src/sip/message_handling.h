// What a received message does to its session, by kind.
#pragma once

#include "engine/call_session.h"
#include "engine/sip_message.h"

namespace zolu {

// INVITE, ACK, BYE, CANCEL and INFO, requests and responses.
void HandleCallMessage(const SipMessage* message, CallSession* session);
// 0, or -1 when an error response was sent (or the SDP was refused).
int HandleSdpBody(const SipMessage* message, CallSession* session);
// OPTIONS, REGISTER and MESSAGE.
void HandleOtherMessage(const SipMessage* message, CallSession* session);

// A 200 from another fork branch of a call that is already answered: ACKed,
// then ended with a BYE in a slot of its own.
void EndForkedAnswer(const SipMessage* answer, const CallSession* call);

// Copies a message into the session's dialog and parses it there.
void CopyIntoDialog(const SipMessage* message, CallSession* session);

}  // namespace zolu
