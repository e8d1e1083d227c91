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

// Whether N belongs to the conversation S (S's window is `window`).
bool RecordMatches(const ConversationRecord& stored, const void* window, const ConversationRecord& delivered);

}  // namespace zolu
