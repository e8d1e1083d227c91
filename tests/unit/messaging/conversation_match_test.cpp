/*
 * Decides which chat window a delivered message belongs to and what a window's stored record takes
 * over from it. RecordMatches gets the stored record, the window, the delivered record and the
 * target the window was opened for. MergeReceivedRecord then runs as one sequence on a single
 * stored record, so each step starts from what the earlier ones left. No real window is needed:
 * the address of a local int stands for one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "messaging/conversation_match.h"

namespace zolu {
namespace {

// The record is zeroed before the texts are set, so route, source, owner window and marker stay
// zero unless a test fills them in.
ConversationRecord Record(uint32_t replyTo, const char* callId, const char* peerUri, const char* contact = "") {
  ConversationRecord r;
  std::memset(&r, 0, sizeof r);
  r.replyToAddr = replyTo;
  SetRecordText(r.callId, callId, static_cast<int>(std::strlen(callId)));
  SetRecordText(r.peerUri, peerUri, static_cast<int>(std::strlen(peerUri)));
  SetRecordText(r.contactUri, contact, static_cast<int>(std::strlen(contact)));
  r.kind = kConversationReceived;
  return r;
}

TEST(ConversationMatch, Rules) {
  int windowA = 0, windowB = 0;
  struct Case {
    const char* name;
    ConversationRecord stored;
    ConversationRecord delivered;
    bool match;
  } cases[] = {
      {"same reply-to, same peer, other call-ids", Record(1, "c1", "sip:a@x"), Record(1, "c2", "sip:a@x"), true},
      {"same reply-to, same call-id", Record(1, "c1", "sip:a@x"), Record(1, "c1", "sip:b@x"), true},
      {"different peers and call-ids", Record(1, "c1", "sip:a@x"), Record(2, "c2", "sip:b@x"), false},
      {"different peers, equal contacts", Record(1, "c1", "sip:a@x", "sip:h@1"), Record(2, "c2", "sip:b@x", "sip:h@1"), true},
      {"same reply-to, no call-id on one side", Record(1, "", "sip:a@x"), Record(1, "c2", "sip:b@x"), true},
      {"peer match needs equal call-ids", Record(1, "c1", "sip:a@x"), Record(2, "c2", "sip:a@x"), false},
      {"peer match without call-id", Record(1, "", "sip:a@x"), Record(2, "c2", "sip:a@x"), true},
  };
  for (Case& c : cases) EXPECT_EQ(RecordMatches(c.stored, &windowA, c.delivered, "", 0), c.match) << c.name;

  // The owner window outranks the contents: an identical record is refused for windowA, while
  // windowB takes the notice although reply-to, call-id and peer all differ.
  ConversationRecord notice = Record(1, "c1", "sip:a@x");
  notice.ownerWindow = &windowB;
  EXPECT_FALSE(RecordMatches(Record(1, "c1", "sip:a@x"), &windowA, notice, "", 0)) << "a notice goes to its own window only";
  EXPECT_TRUE(RecordMatches(Record(9, "z", "sip:z@z"), &windowB, notice, "", 0));
}

// A window opened for a peer but not used yet holds an empty record: it must take only
// that peer's messages, not the first message of anyone.
TEST(ConversationMatch, EmptyRecordMatchesOnlyItsTarget) {
  int window = 0;
  ConversationRecord empty;
  std::memset(&empty, 0, sizeof empty);
  ConversationRecord fromBob = Record(0, "c7", "sip:bob@127.0.0.1:5062");
  fromBob.sourceAddr = 0x0100007F;
  fromBob.sourcePort = 5062;
  struct Case {
    const char* target;
    bool match;
  } cases[] = {
      {"", false},
      {"alice", false},
      {"dc:127.0.0.2:5062", false},
      {"bob", true},
      {"bob@127.0.0.1:5062", true},
      {"sip:bob@127.0.0.1:5062", true},
      {"dc:127.0.0.1:5062", true},
      {"dc:127.0.0.1", true},
      {"bo", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordMatches(empty, &window, fromBob, c.target, static_cast<int>(std::strlen(c.target))), c.match)
        << c.target;
  // Once the window has sent or received, the usual rules hold again.
  ConversationRecord used = Record(0x0100007F, "c7", "sip:bob@127.0.0.1:5062");
  // The target "alice" was refused above for the empty record. Here peer and call-id are equal, so
  // the match holds although the reply-to addresses differ (0x0100007F and 0).
  EXPECT_TRUE(RecordMatches(used, &window, fromBob, "alice", 5));
}

TEST(ConversationMerge, RouteReplyToAndMarkerRules) {
  ConversationRecord s = Record(0, "", "");
  s.kind = kConversationEmpty;
  ConversationRecord n = Record(0x01010101, "c1", "sip:a@x");
  n.route = 1;
  n.sourceAddr = 0x02020202;
  n.sourcePort = 5062;
  // Record() has just set a reply-to; clearing it forces the fallback to the source address.
  n.replyToAddr = 0;
  n.encodingMarker = 1;
  MergeOutcome o = MergeReceivedRecord(s, n);
  EXPECT_TRUE(o.titleChanged);
  EXPECT_EQ(s.route, 1);
  EXPECT_EQ(s.replyToAddr, 0x02020202u) << "an empty reply-to falls back to the source";
  EXPECT_EQ(s.encodingMarker, 1u);

  ConversationRecord unmarked = Record(0x03030303, "c1", "sip:a@x");
  unmarked.route = 1;
  MergeReceivedRecord(s, unmarked);
  EXPECT_EQ(s.encodingMarker, 1u) << "the marker stays once set";
  EXPECT_EQ(s.replyToAddr, 0x02020202u) << "a known reply-to is kept";

  // A stored route of -1 withstands a received route 1 but gives way to a received route 2.
  s.route = -1;
  ConversationRecord viaProxy = Record(0x03030303, "c1", "sip:a@x");
  viaProxy.route = 1;
  MergeReceivedRecord(s, viaProxy);
  EXPECT_EQ(s.route, -1);
  ConversationRecord direct = viaProxy;
  direct.route = 2;
  MergeReceivedRecord(s, direct);
  EXPECT_EQ(s.route, 2);

  ConversationRecord failure;
  std::memset(&failure, 0, sizeof failure);
  failure.kind = kConversationFailure;
  // Both addresses are made non-zero so that the clearing by the failure record shows.
  s.directAddr = s.sourceAddr = 7;
  MergeReceivedRecord(s, failure);
  EXPECT_EQ(s.route, -1);
  EXPECT_EQ(s.directAddr, 0u);
  EXPECT_EQ(s.sourceAddr, 0u);
  EXPECT_EQ(s.callId.length, 2u) << "a failure changes nothing else";
}

}  // namespace
}  // namespace zolu
