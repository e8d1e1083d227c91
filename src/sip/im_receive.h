// Turning a received MESSAGE request into the record the user interface gets.
#pragma once

#include "messaging/conversation.h"
#include "engine/sip_message.h"

namespace zolu {

// True when a request carries "Content-Encoding: 3DES" (value compared without case).
bool HasEncodingMarker(const SipMessage* message);
// Fills a record of kind 2 from a MESSAGE request (text points into the message).
void BuildReceivedRecord(const SipMessage* message, ConversationRecord* record);

}  // namespace zolu
