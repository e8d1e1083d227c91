// The first stage of the SIP parser: cuts the header section of a message into
// tokens, each with the delimiters around it.
#pragma once

#include "engine/sip_message.h"

namespace zolu {

// A datagram of at most kMaxSipDatagram bytes plus its terminator cannot produce more.
constexpr int kMaxSipTokens = 4096;
constexpr int kSipDiagnosticSize = 232;

// Parser state shared by the whole engine. Only the SIP receive thread parses,
// so this is not guarded.
struct SipTokenTable {
  SipToken tokens[kMaxSipTokens + 2];
  int count;
  int cursor;         // the token being interpreted
  int noMoreHeaders;  // the last header's extent reached the end of the tokens
  int error;          // a fatal report was made in the current parse
  char diagnostic[kSipDiagnosticSize];  // the last report
};

extern SipTokenTable sipTokens;

// Tokenizes message->raw up to the empty line that ends the header section and
// sets headerLength. Returns the token count, or -1 on a bad byte, a missing end
// of the header section or an unclosed "<" (the last one without a report).
int TokenizeSipHeader(SipMessage* message);

}  // namespace zolu
