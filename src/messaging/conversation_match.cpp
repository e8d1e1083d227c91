#include "messaging/conversation_match.h"

#include <cstring>

namespace zolu {

namespace {

bool Has(const RecordText& t) { return t.length != 0; }

bool Same(const RecordText& a, const RecordText& b) {
  return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

}  // namespace

MergeOutcome MergeReceivedRecord(ConversationRecord& s, const ConversationRecord& n) {
  MergeOutcome out{false, false, nullptr};
  if (Has(n.peerName)) out.nickChanged = true;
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
    if (oldRoute == -1 && n.route != 2) s.route = -1;
    if (oldReplyTo) s.replyToAddr = oldReplyTo;
    if (oldMarker) s.encodingMarker = 1;
    if (s.replyToAddr == 0) {
      s.replyToAddr = n.sourceAddr;
      s.replyToPort = n.sourcePort;
    }
  }
  if (s.encodingMarker == 0) s.encodingMarker = n.encodingMarker;
  return out;
}

bool RecordMatches(const ConversationRecord& s, const void* window, const ConversationRecord& n) {
  if (n.ownerWindow) return n.ownerWindow == window;
  bool address = n.replyToAddr == s.replyToAddr || n.replyToAddr == s.directAddr || n.replyToAddr == s.sourceAddr;
  if (address) {
    if (Has(n.callId) && Has(s.callId)) {
      if (Same(n.callId, s.callId)) return true;
      if (Has(n.peerUri) && Has(s.peerUri) && Same(n.peerUri, s.peerUri)) return true;
    } else {
      return true;
    }
  }
  if (Has(n.peerUri) && Has(s.peerUri) && Same(n.peerUri, s.peerUri)) {
    if (Has(n.callId) && Has(s.callId)) {
      if (Same(n.callId, s.callId)) return true;
    } else {
      return true;
    }
  }
  return Has(n.contactUri) && Has(s.contactUri) && Same(n.contactUri, s.contactUri);
}

}  // namespace zolu
