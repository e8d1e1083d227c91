// Checks that every slice of a parsed SipMessage lies inside its own raw buffer;
// used by the parser tests and the parser's fuzz target.
#pragma once
#include <initializer_list>

#include "engine/sip_message.h"

namespace zolu::test {

// Counts the slices of a parsed SipMessage that do not fit inside the raw buffer the constructor
// was given. Outside passes the message's tokens, directly or by way of Uri, to Token, which
// compares pointer and length with the two ends of that buffer and raises bad_. Only the buffer's
// address is kept, so the message must outlive the checker and be the same one that is later
// passed to Outside.
class SliceCheck {
 public:
  explicit SliceCheck(const SipMessage& m) : begin_(m.raw), end_(m.raw + kSipRawSize) {}

  // Number of slices that point outside the buffer or have a negative length.
  int Outside(const SipMessage& m) {
    bad_ = 0;
    for (const SipToken* t : {&m.callId, &m.callRate, &m.contentLength, &m.expires, &m.maxForwards, &m.firstLine,
                              &m.version, &m.statusCode, &m.reason, &m.contentTypeLine, &m.contentSubtype,
                              &m.cseqLine, &m.cseqNumber})
      Token(*t);
    Uri(m.requestUri);
    for (const SipAddress* a : {&m.from, &m.to}) {
      Token(a->line);
      Token(a->displayName);
      Token(a->tag);
      Uri(a->uri);
    }
    for (const DigestFields* d : {&m.authorization, &m.proxyAuthorization, &m.proxyAuthenticate, &m.wwwAuthenticate})
      for (const SipToken* t : {&d->line, &d->algorithm, &d->cnonce, &d->domain, &d->nc, &d->nonce, &d->opaque,
                                &d->qop, &d->realm, &d->response, &d->uri, &d->username})
        Token(*t);
    // The loop does not stop at viaCount, so entries past the count are held to the same rule.
    for (const ViaEntry& v : m.via)
      for (const SipToken* t : {&v.line, &v.version, &v.transport, &v.host, &v.port, &v.branch, &v.received, &v.rport})
        Token(*t);
    for (const ContactEntry& c : m.contact) {
      for (const SipToken* t : {&c.line, &c.displayName, &c.q, &c.expires, &c.mailto}) Token(*t);
      Uri(c.uri);
    }
    for (const RouteEntry& r : m.recordRoute) {
      Token(r.line);
      Token(r.displayName);
      Uri(r.uri);
    }
    for (const SipToken& t : m.unknown) Token(t);
    // However many counters are out of range, they add one to the result together.
    if (m.viaCount < 0 || m.viaCount > kMaxVia || m.contactCount < 0 || m.contactCount > kMaxContact ||
        m.recordRouteCount < 0 || m.recordRouteCount > kMaxRecordRoute || m.unknownCount < 0 ||
        m.unknownCount > kMaxUnknown || m.headerLength < 0 || m.headerLength > kSipRawSize)
      ++bad_;
    return bad_;
  }

 private:
  void Token(const SipToken& t) {
    if (t.length < 0) ++bad_;
    // Comparing with the room left avoids forming a pointer past the buffer: with 10 bytes left, a
    // length of 11 is counted. A zero length passes whatever the pointer is, so an absent field
    // needs no valid address.
    if (t.length > 0 && (t.text < begin_ || t.text > end_ || t.length > end_ - t.text)) ++bad_;
  }
  void Uri(const SipUri& u) {
    Token(u.whole);
    Token(u.host);
    Token(u.user);
    Token(u.port);
  }

  const char* begin_;
  const char* end_;
  int bad_ = 0;
};

}  // namespace zolu::test
