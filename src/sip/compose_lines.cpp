/*
 * Builds SIP header text in a caller's fixed buffer. The helpers append through LineWriter, whose
 * full flag stays set once a text did not fit, so a composer can write a whole message and check
 * the flag once at the end. Values come from the received message, the session or the app
 * configuration, and the order of calls decides the order of the lines.
 */
#include "sip/compose_lines.h"

#include <cstdio>
#include <cstring>

#include "engine/phone_engine.h"
#include "storage/app_config.h"

namespace zolu {

// Texts go in whole or not at all. Once full is set, even a shorter text that would fit is
// refused, so no message continues after a gap. Comparing n with the space left avoids an overflow
// in length + n.
void LineWriter::Put(const char* text, int n) {
  if (n <= 0 || !text) return;
  if (full || n > capacity - length) {
    full = true;
    return;
  }
  std::memcpy(out + length, text, static_cast<size_t>(n));
  length += n;
}

void LineWriter::Put(const char* text) {
  if (text) Put(text, static_cast<int>(std::strlen(text)));
}

// Ten digits hold the largest 32-bit value, 4294967295. Zero still writes "0" because the loop
// body runs once before the test.
void LineWriter::PutNumber(uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  char text[10];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  Put(text, n);
}

void PutBranch(LineWriter& w, const SipToken& callId, uint32_t cseqNumber, bool ackOfSuccess) {
  // Peers that follow RFC 3261 match transactions by branch and refuse a Via
  // without one, so every request carries a branch made from its transaction.
  uint32_t h = 2166136261u;
  // FNV-1a over the Call-ID bytes; the cast keeps bytes above 127 from being sign-extended.
  // Nothing random enters, so the same transaction gives the same branch whenever it is composed
  // again.
  for (int i = 0; i < callId.length; ++i) h = (h ^ static_cast<uint8_t>(callId.text[i])) * 16777619u;
  h = (h ^ cseqNumber) * 16777619u;
  char text[32];
  int n = std::snprintf(text, sizeof text, ";branch=z9hG4bK%08x%x%s", h, cseqNumber, ackOfSuccess ? "a" : "");
  w.Put(text, n);
}

int SessionPort(const CallSession& session) { return session.localPort ? session.localPort : engine.sipPort; }

void PutPortSuffix(LineWriter& w, int port) {
  // 5060 is SIP's default port and may be left out; 5070 gives ":5070". Zero or a negative port
  // also writes nothing.
  if (port == 5060 || port <= 0) return;
  w.Put(":", 1);
  w.PutNumber(static_cast<uint32_t>(port));
}

void PutDisplayName(LineWriter& w, const char* name) {
  if (!name || !name[0]) return;
  w.Put("\"", 1);
  for (const char* p = name; *p; ++p) {
    // A bare quote in the name would end the quoted string early: a"b is written as "a\"b".
    if (*p == '"' || *p == '\\') w.Put("\\", 1);
    w.Put(p, 1);
  }
  w.Put("\"", 1);
}

void PutContactLine(LineWriter& w, const CallSession& session) {
  w.Put("Contact: ");
  PutDisplayName(w, appConfig.fromname);
  w.Put(" <sip:");
  // The phone number goes before the login name; with neither, the URI is the address alone,
  // without "@".
  const char* user = appConfig.phoneNr[0] ? appConfig.phoneNr : appConfig.loginname;
  if (user[0]) {
    w.Put(user);
    w.Put("@", 1);
  }
  w.Put(session.localAddress);
  PutPortSuffix(w, SessionPort(session));
  // The line stays open so that a REGISTER can append its ";expires=" parameter before the caller
  // ends it.
  w.Put(">", 1);
}

void PutViaLines(LineWriter& w, const SipMessage& message) {
  // The count is capped at the array size, so a larger count never reads behind the last stored
  // entry.
  int count = message.viaCount < kMaxVia ? message.viaCount : kMaxVia;
  for (int i = 0; i < count; ++i) w.Line(message.via[i].line);
}

void PutRouteList(LineWriter& w, const char* name, const SipMessage& message, bool reversed) {
  int count = message.recordRouteCount < kMaxRecordRoute ? message.recordRouteCount : kMaxRecordRoute;
  if (count <= 0) return;
  w.Put(name);
  for (int i = 0; i < count; ++i) {
    // With three entries, reversed reads 2, 1, 0. The separator goes by output position, so the
    // last one written ends the line either way.
    const RouteEntry& r = message.recordRoute[reversed ? count - 1 - i : i];
    w.Put("<", 1);
    w.Put(r.uri.whole);
    w.Put(i + 1 < count ? ">," : ">\r\n");
  }
}

void PutAnswerToLine(LineWriter& w, const SipMessage& request, const CallSession* session) {
  // A tag already in the request is kept, since it identifies the existing dialog. The rebuilt
  // line carries only URI and tag, without a display name.
  if (request.to.tag.length == 0 && session && session->localTag.length > 0) {
    w.Put("To: <");
    w.Put(request.to.uri.whole);
    w.Put(">;tag=");
    w.Put(session->localTag);
    w.Crlf();
    return;
  }
  w.Line(request.to.line);
}

}  // namespace zolu
