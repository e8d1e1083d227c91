// Responses inside a session: 100, 180, 183 and 200.
#include "engine/phone_engine.h"
#include "sip/compose_lines.h"
#include "sip/composer.h"

namespace zolu {

namespace {

// Unlike the canned texts there is no fallback: null for another code makes ComposeResponse fail.
const char* StatusLine(int code) {
  switch (code) {
    case 100: return "SIP/2.0 100 Trying\r\n";
    case 180: return "SIP/2.0 180 Ringing\r\n";
    case 183: return "SIP/2.0 183 Session Progress\r\n";
    case 200: return "SIP/2.0 200 OK\r\n";
    default: return nullptr;
  }
}

}  // namespace

// Writes only the header part and returns its length. The empty line is still missing, so a body
// part, even the empty kind, has to follow at that offset.
int ComposeResponse(int code, CallSession* s, const SipMessage* request) {
  const char* status = StatusLine(code);
  // Tested before the first write, so a bad call leaves the session's buffer as it was.
  if (!status || !s || !request) return -1;
  LineWriter w(s->sendBuffer, kSendBufferSize);
  w.Put(status);
  PutViaLines(w, *request);
  // Kept in received order, because the caller builds its own route set from this list.
  PutRouteList(w, "Record-Route: ", *request, false);
  w.Line(request->from.line);
  PutAnswerToLine(w, *request, s);
  w.Line(request->cseqLine);
  w.Put(kUserAgentLine);
  if (request->cseqMethod == kOptions) {
    w.Put("Allow: INVITE,CANCEL,INFO,BYE,MESSAGE,ACK,OPTIONS\r\n");
    w.Put("Accept: application/sdp , text/plain\r\n");
  }
  w.Put("Call-ID: ");
  w.Put(request->callId);
  w.Crlf();
  if (request->cseqMethod == kInvite || request->cseqMethod == kOptions || request->cseqMethod == kMessage ||
      request->cseqMethod == kUpdate) {
    PutContactLine(w, *s);
    w.Crlf();
  }
  // The old message in the buffer is already overwritten, so its length is cleared too.
  if (w.full) {
    s->sendLength = 0;
    return -1;
  }
  return w.length;
}

}  // namespace zolu
