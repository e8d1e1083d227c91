// Parses a received SIP datagram in place into a SipMessage.
#pragma once
#include <cstdint>

#include "engine/sip_message.h"

namespace zolu {

// Copies a datagram into raw and appends kSipTerminator. Sets receivedLength and
// the source address (network order). Returns receivedLength, or -1 for a length
// outside 0..kMaxSipDatagram.
int LoadSipDatagram(SipMessage* message, const char* data, int length, uint32_t ip, uint16_t port);

// The caller has stored raw, receivedLength and the source address; every other
// field is cleared and then filled from the text. Returns 0, or -1 when a fatal
// report was made (the fields parsed before it stay filled). Not reentrant: only
// the SIP receive thread parses.
int ParseSipMessage(SipMessage* message);

}  // namespace zolu
