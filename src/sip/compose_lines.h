// Bounded text writing and the header lines that requests, session responses and
// canned responses share.
#pragma once
#include <cstdint>

#include "engine/call_session.h"
#include "engine/sip_message.h"

namespace zolu {

// Appends into a fixed buffer and never writes past it: a text that does not fit
// marks the writer full, and a full writer's message is not sent.
struct LineWriter {
  char* out;
  int capacity;
  int length;
  bool full;

  LineWriter(char* buffer, int size) : out(buffer), capacity(size), length(0), full(false) {}
  void Put(const char* text, int n);
  void Put(const char* text);
  void Put(const SipToken& token) { Put(token.text, token.length); }
  void Put(const Slice& slice) { Put(slice.text, slice.length); }
  void PutNumber(uint32_t value);
  void Crlf() { Put("\r\n", 2); }
  // A line kept whole from a received message, with its line end; a missing one
  // is left out (an empty line would end the header section).
  void Line(const SipToken& line) {
    if (line.length <= 0) return;
    Put(line);
    Crlf();
  }
};


// ";branch=z9hG4bK..." for the Via of a request: the same for a request, its
// retransmissions, its CANCEL and the ACK of a failure response (all share the
// Call-ID and CSeq number); the ACK of a 2xx is a transaction of its own.
void PutBranch(LineWriter& w, const SipToken& callId, uint32_t cseqNumber, bool ackOfSuccess);

// Asks every server to answer to the address and port the request came from and
// to name them (RFC 3581), so responses find the phone behind a NAT.
constexpr char kAskRport[] = ";rport";

// The port this phone shows the session's peer.
int SessionPort(const CallSession& session);

// ":port" unless the port is 5060.
void PutPortSuffix(LineWriter& w, int port);

// A display name as one quoted string, its quotes and backslashes escaped;
// nothing for an empty name.
void PutDisplayName(LineWriter& w, const char* name);

// "Contact: <fromname> <sip:[user@]address[:port]>" without the line end.
void PutContactLine(LineWriter& w, const CallSession& session);

// Every Via line of a message as received.
void PutViaLines(LineWriter& w, const SipMessage& message);

// "<name><uri1>,<uri2>...\r\n" of a Record-Route list, in list order or reversed.
void PutRouteList(LineWriter& w, const char* name, const SipMessage& message, bool reversed);

// The To line of an answer: rebuilt with the session's tag when the request had
// no To tag, else as received.
void PutAnswerToLine(LineWriter& w, const SipMessage& request, const CallSession* session);

}  // namespace zolu
