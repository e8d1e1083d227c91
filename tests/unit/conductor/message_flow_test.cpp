// Instant messages on the wire: receiving, lingering, sending and giving up.
#include <gtest/gtest.h>

#include "messaging/conversation.h"
#include "sip/call_control.h"
#include "sip/im_receive.h"
#include "support/engine_harness.h"

namespace zolu {
namespace {

using testing_support::EngineHarness;
using testing_support::FirstLine;
using testing_support::Header;

// Builds a request template: %PHONE% and %PEER% stand for addresses that the harness puts in. Each
// line in extraHeaders must bring its own newline, because Content-Length is appended straight
// after it. Branch, From tag and CSeq are the same in each message built here, so a test that
// needs separate messages passes a different callId.
std::string Message(const std::string& extraHeaders, const std::string& body, const char* callId = "im-1@test") {
  return "MESSAGE sip:bob@%PHONE% SIP/2.0\n"
         "Via: SIP/2.0/UDP %PEER%;branch=z9hG4bK-m1\n"
         "From: \"Alice\" <sip:alice@%PEER%>;tag=m1\n"
         "To: <sip:bob@%PHONE%>\n"
         "Call-ID: " + std::string(callId) + "\n"
         "CSeq: 1 MESSAGE\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\n\n" + body;
}

TEST(MessageFlow, ReceivedMessageIsShownOnceAndRetransmissionsAreAnswered) {
  EngineHarness h;
  std::string m = Message("Contact: <sip:alice@%PEER%>\nContent-Type: text/plain\n", "hello there");
  h.Deliver(m);
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 200 OK");
  ASSERT_EQ(h.ui.Count("chat "), 1);
  h.Advance(3000);
  // The same text again, Call-ID included, 3000 ms after the first copy and so still inside the
  // 6500 ms linger.
  h.Deliver(m);
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 200 OK");
  EXPECT_EQ(h.ui.Count("chat "), 1) << "a retransmission is answered, not shown again";
  // 3000 + 4000 = 7000 ms since the first copy, 500 ms past the linger. The copy at 3000 ms must
  // not restart it, or the session would live until 9500 ms.
  h.Advance(4000);
  EXPECT_EQ(engine.activeSessions, 0) << "the exchange lingers 6500 ms";
}

TEST(MessageFlow, PlainTextMessagesAreShownWithOrWithoutContact) {
  EngineHarness h;
  h.Deliver(Message("Content-Type: text/plain\n", "no contact", "im-2@test"));
  std::string ok = h.Receive();
  EXPECT_EQ(FirstLine(ok), "SIP/2.0 200 OK");
  EXPECT_NE(Header(ok, "To").find(";tag="), std::string::npos) << "the answer to a request outside a dialog has a To tag";
  // HTML is answered with 200 like plain text but adds no chat line, which is why the count at the
  // end is 2 and not 3.
  h.Deliver(Message("Contact: <sip:alice@%PEER%>\nContent-Type: text/html\n", "<b>x</b>", "im-3@test"));
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 200 OK");
  // The content type is matched without regard to case.
  h.Deliver(Message("Contact: <sip:alice@%PEER%>\nContent-Type: TEXT/PLAIN\n", "caps", "im-4@test"));
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 200 OK");
  EXPECT_EQ(h.ui.Count("chat "), 2) << "the two plain-text ones, the one without Contact too";
}

TEST(MessageFlow, AnOptionsRequestIsAnsweredWithAToTag) {
  EngineHarness h;
  h.Deliver(
      "OPTIONS sip:bob@%PHONE% SIP/2.0\n"
      "Via: SIP/2.0/UDP %PEER%;branch=z9hG4bK-o1\n"
      "From: <sip:alice@%PEER%>;tag=o1\n"
      "To: <sip:bob@%PHONE%>\n"
      "Call-ID: options-1@test\n"
      "CSeq: 1 OPTIONS\n"
      "Content-Length: 0\n\n");
  std::string ok = h.Receive();
  EXPECT_EQ(FirstLine(ok), "SIP/2.0 200 OK");
  // The request's To had no tag, so a tag found here was added by the phone.
  EXPECT_NE(Header(ok, "To").find(";tag="), std::string::npos);
}

// Answers to a message the phone sent: any 2xx is a delivery (202 from a
// store-and-forward server too); no response to a MESSAGE is ever ACKed.
TEST(MessageFlow, AnswersToASentMessage) {
  struct Case {
    const char* status;
    bool failed;
  };
  const Case cases[] = {{"200 OK", false}, {"202 Accepted", false}, {"404 Not Found", true}, {"500 Oops", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // A new harness for each status, so the chat count below starts from zero each time.
    EngineHarness h;
    ConversationRecord record;
    std::memset(&record, 0, sizeof record);
    static const char text[] = "hello";
    record.text = text;
    // sizeof counts the terminating zero as well: 6 - 1 = 5 characters of "hello" are sent.
    record.textLength = sizeof text - 1;
    int window = 0;
    std::string target = "dc:127.0.0.1:" + std::to_string(h.peerPort);
    ASSERT_NE(Dial(target.c_str(), kDialMessage, &record, &window), nullptr);
    std::string sent = h.Receive();
    ASSERT_EQ(sent.compare(0, 8, "MESSAGE "), 0);
    // Via, From, Call-ID and CSeq are copied from the request so that the phone can match the
    // answer to its session; only To gains a tag, as a server would add one.
    h.Deliver("SIP/2.0 " + std::string(c.status) + "\r\nVia: " + Header(sent, "Via") + "\r\nFrom: " +
              Header(sent, "From") + "\r\nTo: " + Header(sent, "To") + ";tag=srv\r\nCall-ID: " +
              Header(sent, "Call-ID") + "\r\nCSeq: " + Header(sent, "CSeq") + "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(h.Drain().empty()) << "no ACK";
    EXPECT_EQ(h.ui.Count("chat Cannot deliver"), c.failed ? 1 : 0);
    // Longer than the whole resend schedule, in which an unanswered message goes out at about 0,
    // 3, 6 and 9 s, so a resend timer left running would show up here.
    h.Advance(20000);
    EXPECT_TRUE(h.Drain().empty()) << "nothing resent after the answer";
    // Counted again after the wait: a failure is reported once, and a delivered message does not
    // turn into a failure later.
    EXPECT_EQ(h.ui.Count("chat Cannot deliver"), c.failed ? 1 : 0);
    EXPECT_EQ(engine.activeSessions, 0);
  }
}

TEST(MessageFlow, UnansweredMessageIsSentFourTimesThreeSecondsApartThenFails) {
  EngineHarness h;
  ConversationRecord record;
  std::memset(&record, 0, sizeof record);
  static const char text[] = "are you there";
  record.text = text;
  record.textLength = sizeof text - 1;
  int window = 0;
  std::string target = "dc:127.0.0.1:" + std::to_string(h.peerPort);
  ASSERT_NE(Dial(target.c_str(), kDialMessage, &record, &window), nullptr);
  // Dial writes the outcome back into the caller's record; the kind was zeroed above.
  EXPECT_EQ(record.kind, static_cast<uint32_t>(kConversationStarted));
  std::vector<uint32_t> times;
  uint32_t start = testing_support::g_fakeNow;
  // The first send happens inside Dial, before the fake clock moves, so its time is entered as 0.
  // The text is compared with the tail of the datagram, which also shows that no terminating zero
  // is sent.
  for (const std::string& d : h.Drain()) {
    EXPECT_EQ(d.substr(d.size() - (sizeof text - 1)), text);
    times.push_back(0);
  }
  // At most 60 * 250 ms = 15 s, enough for four sends and the final wait. The limit makes a
  // session that never ends fail the test instead of hanging it.
  for (int i = 0; i < 60 && engine.activeSessions; ++i) {
    h.Advance(250);
    for (const std::string& d : h.Drain())
      if (d.compare(0, 8, "MESSAGE ") == 0) times.push_back(testing_support::g_fakeNow - start);
  }
  ASSERT_EQ(times.size(), 4u);
  // The clock moves in 250 ms steps, so each send can be up to one step late and the delays add
  // up: the fourth send (i = 3) may fall between 9000 and 9750 ms.
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_GE(times[i], 3000u * i);
    EXPECT_LE(times[i], 3000u * i + 250u * i);
  }
  EXPECT_TRUE(h.ui.Has("chat Cannot deliver a message. Reason"));
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST(MessageRecord, EncodingMarkerAndRoutes) {
  // The whole value has to match, in either case: one character more (3DESX) or less (3DE) is no
  // marker.
  struct Case {
    const char* header;
    bool marker;
  } cases[] = {
      {"Content-Encoding: 3DES\n", true},
      {"Content-Encoding: 3des\n", true},
      {"Content-Encoding: 3DESX\n", false},
      {"Content-Encoding: 3DE\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EngineHarness h;
    std::string text = h.Fill(Message(std::string("Contact: <sip:alice@%PEER%>\n") + c.header + "Content-Type: text/plain\n", "x"));
    // Static, so it keeps the previous round's contents until the memset clears them.
    static SipMessage m;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    // Loads the text without going through the socket, so Fill has to replace the placeholders
    // first. The source address and port are passed in network order, while the record's
    // sourcePort below is in host order.
    LoadSipDatagram(&m, text.data(), static_cast<int>(text.size()), htonl(INADDR_LOOPBACK), htons(h.peerPort));
    ParseSipMessage(&m);
    EXPECT_EQ(HasEncodingMarker(&m), c.marker) << c.header;
    ConversationRecord r;
    BuildReceivedRecord(&m, &r);
    EXPECT_EQ(r.route, 2) << "one Via: straight from the peer";
    EXPECT_EQ(r.sourcePort, h.peerPort);
  }
}

TEST(MessageRecord, ProxiedRequestRepliesToTheLastViaUnlessItIsOurOwnPublicAddress) {
  EngineHarness h;
  // Builds the record of one proxied request for a given public address. natip has to be set
  // before BuildReceivedRecord, since the route depends on it. The top Via is the proxy, the last
  // one the sender.
  auto build = [&](const char* natip) {
    std::snprintf(appConfig.natip, sizeof appConfig.natip, "%s", natip);
    std::string text = h.Fill(
        "MESSAGE sip:bob@%PHONE% SIP/2.0\n"
        "Via: SIP/2.0/UDP 127.0.0.9:5070;branch=z9hG4bK-p\n"
        "Via: SIP/2.0/UDP 198.51.100.7:5072;branch=z9hG4bK-a\n"
        "From: <sip:alice@example.org>;tag=m1\nTo: <sip:bob@example.org>\nCall-ID: px@test\nCSeq: 1 MESSAGE\n"
        "Contact: <sip:alice@198.51.100.7:5072>\nContent-Type: text/plain\nContent-Length: 1\n\nx");
    static SipMessage m;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    LoadSipDatagram(&m, text.data(), static_cast<int>(text.size()), htonl(INADDR_LOOPBACK), htons(h.peerPort));
    ParseSipMessage(&m);
    ConversationRecord r;
    BuildReceivedRecord(&m, &r);
    return r;
  };
  ConversationRecord r = build("");
  EXPECT_EQ(r.route, 1);
  EXPECT_EQ(ntohl(r.directAddr), 0xC6336407u);
  EXPECT_EQ(r.directPort, 5072u);
  // The same request again; only natip differs, and it now equals the address in the last Via.
  r = build("198.51.100.7");
  EXPECT_EQ(r.route, 0) << "the peer sits behind our own public address";
}

}  // namespace
}  // namespace zolu
