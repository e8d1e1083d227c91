// Turning a received MESSAGE request or file offer into the record the user
// interface gets.
#pragma once

#include "engine/call_session.h"
#include "engine/sip_message.h"
#include "messaging/conversation.h"

namespace zolu {

// True when a request carries "Content-Encoding: 3DES" (value compared without case).
bool HasEncodingMarker(const SipMessage* message);
// Fills a record of kind 2 from a MESSAGE request (text points into the message).
void BuildReceivedRecord(const SipMessage* message, ConversationRecord* record);
// Delivers a received file offer (the INVITE) to the user interface as a record
// of kind 2.
void OfferReceivedFile(const SipMessage* invite, CallSession* session);

}  // namespace zolu
