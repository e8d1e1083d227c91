// Small helpers for comparing and keeping SIP texts.
#pragma once
#include <strings.h>

#include <cstring>

#include "engine/call_session.h"
#include "engine/sip_message.h"

namespace zolu {

inline bool TokenEquals(const SipToken& a, const SipToken& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.text, b.text, static_cast<size_t>(a.length)) == 0);
}

inline bool TokenEqualsSlice(const SipToken& a, const Slice& b) {
  return a.length == b.length && (a.length == 0 || std::memcmp(a.text, b.text, static_cast<size_t>(a.length)) == 0);
}

// Copies a token's text into the session's pool and points dst at the copy, so
// it outlives the received datagram. On a full pool dst is left as it was.
inline void KeepToken(CallSession* s, SipToken& dst, const SipToken& src) {
  Slice kept{};
  if (PoolAppend(s->pool, kept, src.text, src.length) < 0) return;
  dst = src;
  dst.text = kept.text;
}

// A body of type text/plain (type and subtype compared without case).
inline bool IsTextPlain(const SipMessage* m) {
  return m->contentTypeCode == 1 && m->contentSubtype.length == 5 && strncasecmp(m->contentSubtype.text, "PLAIN", 5) == 0;
}

// The text between a token's start and another token's end.
inline int SpanLength(const SipToken& first, const SipToken& last) {
  return static_cast<int>(last.text + last.length - first.text);
}

}  // namespace zolu
