// The parsers of the header fields. Each starts with the token table's cursor on
// a header name, works only on that header's tokens, fills its fields and leaves
// the cursor on the next header name. Each returns 0, or -1 after a report.
#pragma once

#include "engine/sip_message.h"

namespace zolu {

// The tokens of one header: its name, its first value token and the index after
// its last one (the next header name, or the token count).
struct HeaderExtent {
  int name;
  int first;
  int end;
  int valueCount() const { return end - first; }
};

// Measures the header at the cursor and moves the cursor to the next name;
// sets noMoreHeaders when the header runs to the end of the tokens.
HeaderExtent TakeHeader();
// The whole line of a header, from its name on.
SipToken HeaderLine(const HeaderExtent& extent);

// Call-ID and Call-Rate; missingText is their report for an empty value.
int ParseWholeValue(SipToken* field, const char* missingText);
// Content-Length, Expires, Max-Forwards.
int ParseNumberHeader(SipToken* field);
// Content-Length in either form: also notes a repeated or malformed one.
int ParseContentLength(SipMessage* message);
// A value kept whole, empty or not (Require, Accept); never a report.
int ParseOptionalValue(SipToken* field);
int ParseCSeq(SipMessage* message);
int ParseContentType(SipMessage* message);
int SkipUnknownHeader(SipMessage* message);

// From and To.
int ParseAddress(SipAddress* address);
int ParseContact(SipMessage* message);
int ParseRecordRoute(SipMessage* message);

int ParseVia(SipMessage* message);

// Authorization, Proxy-Authorization, Proxy-Authenticate, WWW-Authenticate.
int ParseDigest(DigestFields* fields);
// WWW-Authenticate and Proxy-Authenticate, of which a response may carry several.
int ParseChallenge(DigestFields* fields);

// The method bit of a method name in any case, or 0.
int MethodBitOf(const SipToken& name);

// Stores a line in the next unknown place (the scratch place once full).
void AddUnknownLine(SipMessage* message, const SipToken& line);

}  // namespace zolu
