/*
 * Decides whether a delivered record belongs to a conversation and folds it into the stored one.
 * Matching goes from the strongest evidence to the weakest: owner window, then the window's target
 * for an unused record, then address, peer URI and contact URI. Merging keeps parts of the stored
 * route that a newer message must not undo.
 */
#include "messaging/conversation_match.h"

#include <strings.h>

#include <cstring>

namespace zolu {

namespace {

bool Has(const RecordText& t) { return t.length != 0; }

// Two empty fields compare equal, so callers check with Has first.
bool Same(const RecordText& a, const RecordText& b) {
  return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

bool Equal(const char* a, int n, const char* b, int m) { return n == m && std::memcmp(a, b, n) == 0; }

bool StripPrefix(const char*& text, int& length, const char* prefix) {
  int n = static_cast<int>(std::strlen(prefix));
  if (length < n || strncasecmp(text, prefix, n) != 0) return false;
  text += n;
  length -= n;
  return true;
}

bool IsEmptyRecord(const ConversationRecord& s) {
  return !s.replyToAddr && !s.directAddr && !s.sourceAddr && !Has(s.callId);
}

}  // namespace

bool TargetNamesPeer(const char* target, int targetLength, const RecordText& peerUri) {
  if (!target || targetLength <= 0) return false;
  const char* t = target;
  int tn = targetLength;
  if (!StripPrefix(t, tn, "dc:")) StripPrefix(t, tn, "sip:");
  const char* p = peerUri.text;
  int pn = static_cast<int>(peerUri.length);
  StripPrefix(p, pn, "sip:");
  // Shortening pn also ends the loop: "bob@host:5060;x=1" becomes "bob@host:5060", which the
  // targets "bob", "host:5060" and "host" then all match.
  for (int i = 0; i < pn; ++i)
    if (p[i] == ';' || p[i] == '>' || p[i] == '?') pn = i;
  if (tn <= 0 || pn <= 0) return false;
  if (Equal(t, tn, p, pn)) return true;
  const char* at = static_cast<const char*>(std::memchr(p, '@', static_cast<size_t>(pn)));
  int userLength = at ? static_cast<int>(at - p) : 0;
  const char* host = at ? at + 1 : p;
  int hostLength = pn - static_cast<int>(host - p);
  if (at && Equal(t, tn, p, userLength)) return true;
  if (Equal(t, tn, host, hostLength)) return true;
  if (hostLength <= 0) return false;
  const char* colon = static_cast<const char*>(std::memchr(host, ':', static_cast<size_t>(hostLength)));
  return colon && Equal(t, tn, host, static_cast<int>(colon - host));
}

MergeOutcome MergeReceivedRecord(ConversationRecord& s, const ConversationRecord& n) {
  MergeOutcome out{false, false, nullptr};
  if (Has(n.peerName)) out.nickChanged = true;
  // Tested before the copy below, which could fill the stored peerUri. titleText points into the
  // delivered record, so that must outlive the outcome.
  if (n.kind == kConversationReceived && !Has(s.peerUri)) {
    out.titleChanged = true;
    out.titleText = &n.peerUri;
  } else if (n.kind != kConversationFailure && n.kind != kConversationReceived && !Has(s.peerName)) {
    out.titleChanged = true;
    out.titleText = &n.peerName;
  }

  if (n.kind == kConversationFailure) {
    s.route = -1;
    s.directAddr = s.directPort = s.sourceAddr = s.sourcePort = 0;
    return out;
  }
  if (n.kind == kConversationReceived) {
    int32_t oldRoute = s.route;
    uint32_t oldReplyTo = s.replyToAddr;
    uint32_t oldMarker = s.encodingMarker;
    s = n;
    if (oldRoute == 2) s.route = 2;
    // Route 2 sticks once set, while -1 gives way to 2 alone: stored -1 with delivered 1 stays -1.
    if (oldRoute == -1 && n.route != 2) s.route = -1;
    if (oldReplyTo) s.replyToAddr = oldReplyTo;
    if (oldMarker) s.encodingMarker = 1;
    // With no reply-to address on either side, replies go to where the message came from.
    if (s.replyToAddr == 0) {
      s.replyToAddr = n.sourceAddr;
      s.replyToPort = n.sourcePort;
    }
  }
  if (s.encodingMarker == 0) s.encodingMarker = n.encodingMarker;
  return out;
}

bool RecordMatches(const ConversationRecord& s, const void* window, const ConversationRecord& n, const char* target,
                   int targetLength) {
  // A named window settles the match alone, whether or not the other fields agree.
  if (n.ownerWindow) return n.ownerWindow == window;
  if (IsEmptyRecord(s)) return TargetNamesPeer(target, targetLength, n.peerUri);
  bool address = n.replyToAddr == s.replyToAddr || n.replyToAddr == s.directAddr || n.replyToAddr == s.sourceAddr;
  if (address) {
    // Peers can share an address, so when both Call-IDs are known the address needs a matching
    // Call-ID or peer URI beside it.
    if (Has(n.callId) && Has(s.callId)) {
      if (Same(n.callId, s.callId)) return true;
      if (Has(n.peerUri) && Has(s.peerUri) && Same(n.peerUri, s.peerUri)) return true;
    } else {
      return true;
    }
  }
  if (Has(n.peerUri) && Has(s.peerUri) && Same(n.peerUri, s.peerUri)) {
    // The same peer with two different Call-IDs is a different conversation, unless the contact
    // URIs below agree.
    if (Has(n.callId) && Has(s.callId)) {
      if (Same(n.callId, s.callId)) return true;
    } else {
      return true;
    }
  }
  return Has(n.contactUri) && Has(s.contactUri) && Same(n.contactUri, s.contactUri);
}

}  // namespace zolu
