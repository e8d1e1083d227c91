// Fixed-text responses and ACKs that need no composed session message.
#include <arpa/inet.h>

#include "engine/phone_engine.h"
#include "platform/net/udp.h"
#include "sip/compose_lines.h"
#include "sip/composer.h"

namespace zolu {

namespace {

// Goes into retransmitsLeft for a response that is repeated until its ACK comes. The first send in
// SendCanned is not counted in it.
constexpr int kReliableRepeats = 4;

// Each text ends its own line, so header lines can follow directly. A code with no case of its
// own, such as 499, goes out as 400 Bad Request.
const char* CannedStatusLine(int code) {
  switch (code) {
    case 200: return "SIP/2.0 200 OK\r\n";
    case 404: return "SIP/2.0 404 Not found\r\n";
    case 406: return "SIP/2.0 406 Not Acceptable\r\n";
    case 416: return "SIP/2.0 416 Unsupported URI Scheme\r\n";
    case 420: return "SIP/2.0 420 Bad Extension\r\n";
    case 505: return "SIP/2.0 505 Version Not Supported\r\n";
    // The Allow line travels inside the status text, which works only because PutCannedResponse
    // writes this text before any other header.
    case 405: return "SIP/2.0 405 Method not allowed\r\nAllow: INVITE,CANCEL,INFO,BYE,MESSAGE,ACK,OPTIONS\r\n";
    case 415: return "SIP/2.0 415 Unsupported Media Type\r\n";
    case 480: return "SIP/2.0 480 Temporarily not available\r\n";
    case 481: return "SIP/2.0 481 Call Leg/Transaction Does Not Exist\r\n";
    case 486: return "SIP/2.0 486 Busy Here\r\n";
    case 487: return "SIP/2.0 487 Request Terminated\r\n";
    case 488: return "SIP/2.0 488 Not Acceptable Here\r\n";
    case 501: return "SIP/2.0 501 Not Implemented\r\n";
    case 603: return "SIP/2.0 603 Decline\r\n";
    default: return "SIP/2.0 400 Bad Request\r\n";
  }
}

// Must come last: the empty line after Content-Length ends the header section, and anything put
// later would count as body. A message without a Call-ID gets no such line rather than an empty
// one.
void PutCallIdAndEnd(LineWriter& w, const SipMessage& m) {
  if (m.callId.length > 0) {
    w.Put("Call-ID: ");
    w.Put(m.callId);
    w.Crlf();
  }
  w.Put("Content-Length: 0\r\n\r\n");
}

// What a refusal must name for the peer to do better (RFC 3261 sections 8.2.2, 8.2.3).
void PutRefusalDetail(LineWriter& w, int code, const SipMessage& m) {
  // The whole Require value is echoed, so every option the peer demanded is named as unsupported.
  if (code == 420 && m.require.length > 0) {
    w.Put("Unsupported: ");
    w.Put(m.require);
    w.Crlf();
  } else if (code == 415) {
    w.Put(m.cseqMethod == kMessage ? "Accept: text/plain\r\n" : "Accept: application/sdp\r\n");
  }
}

// Via, From, CSeq and Call-ID are copied from the request because the peer matches the response by
// them. Only the To line can differ, when the session supplies the missing tag.
void PutCannedResponse(LineWriter& w, int code, const SipMessage& m, const CallSession* s) {
  w.Put(CannedStatusLine(code));
  PutRefusalDetail(w, code, m);
  PutViaLines(w, m);
  w.Line(m.from.line);
  PutAnswerToLine(w, m, s);
  w.Line(m.cseqLine);
  PutCallIdAndEnd(w, m);
}

// The ACK of a final response to this phone's INVITE.
void PutAck(LineWriter& w, const SipMessage& m, const CallSession* s) {
  w.Put("ACK ");
  // The request line names the first contact stored in the dialog, then the session's request URI,
  // and only without either the To URI of the response being acknowledged.
  if (s && s->dialog.contactCount > 0)
    w.Put(s->dialog.contact[0].uri.whole);
  else if (s && s->requestUri.length > 0)
    w.Put(s->requestUri);
  else
    w.Put(m.to.uri.whole);
  w.Put(" SIP/2.0\r\nVia: SIP/2.0/UDP ");
  // Address and port are chosen as a pair, so a session's own address is never shown with the
  // engine's port merely because the address was missing.
  if (s && s->localAddress.length > 0) {
    w.Put(s->localAddress);
    PutPortSuffix(w, SessionPort(*s));
  } else {
    w.Put(engine.localIpText);
    PutPortSuffix(w, engine.sipPort);
  }
  // With false the branch depends on Call-ID and CSeq number alone, so it equals that of the
  // INVITE with the same two values and the peer can match the ACK to it.
  PutBranch(w, m.callId, static_cast<uint32_t>(m.cseqNumber.value), false);
  w.Put(kAskRport);
  w.Crlf();
  w.Line(m.from.line);
  w.Line(m.to.line);
  w.Put("CSeq: ");
  w.Put(m.cseqNumber);
  w.Put(" ACK\r\nMax-Forwards: 10\r\n");
  PutCallIdAndEnd(w, m);
}

}  // namespace

// A null session is allowed and gives a response without an added To tag. The result is 0 whether
// or not something was sent.
int SendCanned(int code, const SipMessage* m, CallSession* s) {
  if (!m) return 0;
  // A final response bound to a session that waits for its ACK is repeated by
  // the supervision thread from the session's buffer.
  bool reliable = s && s->txState == kTxFinalRepeat && code != kCannedAck;
  // A message that is not repeated is built on the stack, so whatever the session's buffer holds
  // for retransmission stays intact.
  char local[kSendBufferSize];
  char* buffer = reliable ? s->sendBuffer : local;
  LineWriter w(buffer, kSendBufferSize);
  if (code == kCannedAck)
    PutAck(w, *m, s);
  else
    PutCannedResponse(w, code, *m, s);
  // Nothing is sent when the text did not fit. The session's buffer has been overwritten by then,
  // so its length is cleared to keep the partial text from being repeated.
  if (w.full) {
    if (reliable) s->sendLength = 0;
    return 0;
  }
  // The answer goes to the address the message came from, not to one read from its headers; ntohs
  // turns the stored port into host order.
  UdpSendTo(engine.sipSocket, buffer, static_cast<size_t>(w.length), m->sourceIp, ntohs(m->sourcePort));
  if (reliable) {
    // The repeat state is set up after the first send: the next copy is due in 1000 ms and the
    // deadline lies 5000 ms ahead.
    s->sendLength = w.length;
    s->retransmitsLeft = kReliableRepeats;
    s->deadline = LaterMs(5000);
    s->nextRetransmit = LaterMs(1000);
  }
  return 0;
}

}  // namespace zolu
