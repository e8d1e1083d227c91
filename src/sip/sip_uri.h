// SIP URI inside a tokenized header.
#pragma once

#include "engine/sip_message.h"

namespace zolu {

// Parses the URI whose scheme is token firstToken; tokenCount tokens from there
// belong to the header. Returns the index of the token after the URI, or -1.
int ParseSipUri(SipUri* uri, int firstToken, int tokenCount);

}  // namespace zolu
