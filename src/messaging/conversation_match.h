// Merging a delivered record into a conversation and deciding which
// conversation a delivered record belongs to. Shared by every front end.
#pragma once

#include "messaging/conversation.h"

namespace zolu {

// What the conversation's window should show after a merge.
struct MergeOutcome {
  bool nickChanged;   // the peer nick became delivered.peerName
  bool titleChanged;  // the title became titleText
  const RecordText* titleText;
};

// Merges a delivered record N into the stored record S.
MergeOutcome MergeReceivedRecord(ConversationRecord& stored, const ConversationRecord& delivered);

// Whether N belongs to the conversation S (S's window is `window`, opened for `target`).
// A record that has neither an address nor a Call-ID yet (a window opened and not used)
// belongs only to the peer its target names.
bool RecordMatches(const ConversationRecord& stored, const void* window, const ConversationRecord& delivered,
                   const char* target, int targetLength);

// Whether a window target ("bob", "bob@host", "sip:bob@host:port", "dc:host:port") names
// the peer of a received URI.
bool TargetNamesPeer(const char* target, int targetLength, const RecordText& peerUri);

}  // namespace zolu
