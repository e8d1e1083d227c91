// The call state machine on loopback: raw SIP in from a peer socket, what the
// phone answers, and the supervision tick driven by a fake clock.
#include <gtest/gtest.h>

#include "media/tone_request.h"
#include "media/tone_thread.h"
#include "media/sound_devices.h"
#include "sip/call_control.h"
#include "support/engine_harness.h"

namespace zolu {
namespace {

using testing_support::EngineHarness;
using testing_support::FirstLine;
using testing_support::Header;

// Feeds SIP text to an engine without its threads and checks the datagrams it sends back, the
// notifications it raises and the session state it leaves. A test sets up an EngineHarness, passes
// messages in with Deliver, moves the fake clock with Advance and reads the peer socket with
// Receive or Drain. The engine, sessions and appConfig are globals that the harness clears when it
// is built, so a test changes settings after that point. CallFlow covers incoming calls and
// dialling, OutgoingCall the peer's responses to a dialled call, and Repeats the timing of final
// responses that wait for an ACK. Media threads of answered calls run on real time, which is why
// those tests also wait for real.
const char kInvite[] =
    "INVITE sip:bob@%PHONE% SIP/2.0\n"
    "Via: SIP/2.0/UDP %PEER%;branch=z9hG4bK-1\n"
    "From: \"Alice\" <sip:alice@%PEER%>;tag=a1\n"
    "To: <sip:bob@%PHONE%>\n"
    "Call-ID: call-1@test\n"
    "CSeq: 1 INVITE\n"
    "Contact: <sip:alice@%PEER%>\n"
    "Content-Type: application/sdp\n"
    "Content-Length: 0\n"
    "\n";

// Puts the size of the SDP body in place of the zero Content-Length and appends the body. The
// request must contain "Content-Length: 0" (17 characters), or replace throws. The body already
// ends its lines with CR LF and holds no placeholder, so the size counted here still holds after
// Deliver has filled in the text.
std::string WithSdp(const char* request) {
  std::string sdp =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
      "m=audio 40002 RTP/AVP 0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\n";
  std::string text(request);
  size_t p = text.find("Content-Length: 0");
  text.replace(p, 17, "Content-Length: " + std::to_string(sdp.size()));
  return text + sdp;  // the harness makes the SIP part's line ends CR LF
}

// The ACK for kInvite, with the same Call-ID and CSeq number. PHONETAG must be replaced before
// delivery, because the phone's tag is known only from its response.
std::string Ack(const char* cseq = "1 ACK") {
  return std::string(
             "ACK sip:bob@%PHONE% SIP/2.0\n"
             "Via: SIP/2.0/UDP %PEER%;branch=z9hG4bK-2\n"
             "From: \"Alice\" <sip:alice@%PEER%>;tag=a1\n"
             "To: <sip:bob@%PHONE%>;tag=PHONETAG\n"
             "Call-ID: call-1@test\n"
             "CSeq: ") + cseq + "\nContent-Length: 0\n\n";
}

class CallFlow : public testing::Test {
 protected:
  EngineHarness h;

  // The phone's own tag from its last response, for the peer's in-dialog requests.
  std::string PhoneTag(const std::string& response) {
    // Takes everything after "tag=", so the tag has to be the last parameter of the To header. A
    // response without one gives an empty string.
    std::string to = Header(response, "To");
    size_t p = to.find("tag=");
    return p == std::string::npos ? std::string() : to.substr(p + 4);
  }
  std::string InDialog(std::string text, const std::string& tag) {
    // Replaces the first PHONETAG (8 characters); text without it passes through unchanged.
    size_t p = text.find("PHONETAG");
    if (p != std::string::npos) text.replace(p, 8, tag);
    return text;
  }
};

TEST_F(CallFlow, IncomingCallRingsOnceAndARetransmittedInviteIsIgnored) {
  h.Deliver(WithSdp(kInvite));
  std::string ringing = h.Receive();
  EXPECT_EQ(FirstLine(ringing), "SIP/2.0 180 Ringing");
  EXPECT_TRUE(h.ui.Has("ring start"));
  ASSERT_EQ(h.ui.Count("call 0 added"), 1);
  // Index 0 also fixes the order: the row is added before the ring starts.
  EXPECT_EQ(h.ui.events[0], "call 0 added Alice");
  EXPECT_EQ(sessions[0].txState, kTxRinging);
  EXPECT_EQ(engine.selectedSession, &sessions[0]);

  // Call-ID, CSeq and branch are the same as before, so this is a retransmission and must not take
  // a second session.
  h.Deliver(WithSdp(kInvite));
  EXPECT_TRUE(h.Receive(100).empty()) << "no second 180";
  EXPECT_EQ(engine.activeSessions, 1);
}

TEST_F(CallFlow, CallerTextIsTheDisplayNameElseTheBareUri) {
  struct Case {
    const char* from;
    std::string shown;
  };
  // A display name wins, quoted or not; without one the URI is shown without its angle brackets.
  // The peer's port differs from run to run, so the expected URI is put together here.
  const Case cases[] = {
      {"\"Alice Smith\" <sip:alice@%PEER%>", "Alice Smith"},
      {"Alice <sip:alice@%PEER%>", "Alice"},
      {"<sip:alice@%PEER%>", "sip:alice@127.0.0.1:" + std::to_string(h.peerPort)},
      {"sip:alice@%PEER%", "sip:alice@127.0.0.1:" + std::to_string(h.peerPort)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string invite = WithSdp(kInvite);
    // The 26 characters replaced end at the closing bracket, so the tag parameter after them stays
    // in place.
    invite.replace(invite.find("\"Alice\" <sip:alice@%PEER%>"), 26, c.from);
    // The earlier calls are still ringing, so without a Call-ID of its own this INVITE could pass
    // for a repeat of the first.
    invite.replace(invite.find("call-1@test"), 11, "caller-" + std::to_string(n++));
    h.ui.events.clear();
    h.Deliver(invite);
    ASSERT_EQ(FirstLine(h.Receive()), "SIP/2.0 180 Ringing");
    ASSERT_EQ(h.ui.Count("call "), 1);
    // The slot number grows with each case, so the name is found by skipping the 7 characters of "
    // added " rather than by a fixed position.
    EXPECT_EQ(h.ui.events[0].substr(h.ui.events[0].find(" added ") + 7), c.shown);
  }
}

TEST_F(CallFlow, ARefusedOfferAddsNoRowAndRemovesNone) {
  std::string invite = WithSdp(kInvite);
  // Neither 99 nor 98 is in the harness's codec list, so nothing in the offer can be accepted. The
  // new text is 13 characters long like the old one, which keeps the Content-Length right.
  invite.replace(invite.find("RTP/AVP 0 101"), 13, "RTP/AVP 99 98");
  h.Deliver(invite);
  std::string refusal = h.Receive();
  EXPECT_EQ(FirstLine(refusal), "SIP/2.0 415 Unsupported Media Type");
  // The refusal waits for its ACK like any other final response; the three seconds after it give
  // the supervision time to free the session.
  h.Deliver(InDialog(Ack(), PhoneTag(refusal)));
  h.Advance(3000);
  EXPECT_EQ(engine.activeSessions, 0);
  EXPECT_EQ(h.ui.Count("call 0 added"), 0);
  EXPECT_EQ(h.ui.Count("call 0 removed"), 0);
}

// With ringWCA off a call that comes in during another rings without sound.
TEST_F(CallFlow, SecondCallDuringACallRingsSilentlyUnlessRingWhileActive) {
  for (int ringWCA : {0, 1}) {
    SCOPED_TRACE(ringWCA);
    appConfig.ringWCA = ringWCA;
    // Stands in for a call in progress without starting media threads.
    engine.mediaSessions = 1;
    toneRequest.store(0);
    std::string invite = WithSdp(kInvite);
    invite.replace(invite.find("call-1@test"), 11, "ring-" + std::to_string(ringWCA));
    h.Deliver(invite);
    ASSERT_EQ(FirstLine(h.Receive()), "SIP/2.0 180 Ringing");
    bool rang = toneRequest.load() == kToneRing;
    // Looks at the request after each of eight ticks, two seconds in all, so a ring that starts
    // later than the INVITE is seen too.
    for (int i = 0; i < 8; ++i) {
      h.Advance(250);
      rang = rang || toneRequest.load() == kToneRing;
    }
    EXPECT_EQ(rang, ringWCA == 1);
  }
  // No media thread stands behind this count, so it is taken back before the harness shuts down.
  engine.mediaSessions = 0;
}

TEST_F(CallFlow, UnansweredCallTimesOutWith480RepeatedUntilTheAck) {
  h.Deliver(WithSdp(kInvite));
  std::string ringing = h.Receive();
  // 119 ticks of 250 ms, one short of 30 seconds; the two ticks that follow reach 30250 ms, so the
  // timeout must fall between these two points.
  h.Advance(29750);
  EXPECT_TRUE(h.Drain().empty());
  h.Advance(500);
  std::vector<std::string> sent = h.Drain();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(FirstLine(sent[0]), "SIP/2.0 480 Temporarily not available");
  EXPECT_TRUE(h.ui.Has("log Missed call"));
  EXPECT_TRUE(h.ui.Has("ring stop"));
  // The first repeat comes after about a second, and there must be exactly one of them.
  h.Advance(1000);
  std::vector<std::string> repeat = h.Drain();
  ASSERT_EQ(repeat.size(), 1u);
  EXPECT_EQ(FirstLine(repeat[0]), "SIP/2.0 480 Temporarily not available");
  h.Deliver(InDialog(Ack(), PhoneTag(sent[0])));
  // Longer than the gap between repeats, so silence here shows that the ACK ended them.
  h.Advance(3000);
  EXPECT_TRUE(h.Drain().empty());
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST_F(CallFlow, CancelWhileRingingGives200ThenA487UntilTheAck) {
  h.Deliver(WithSdp(kInvite));
  std::string ringing = h.Receive();
  // The CANCEL carries the branch and CSeq number of the INVITE, which is how SIP ties the two
  // together.
  h.Deliver(
      "CANCEL sip:bob@%PHONE% SIP/2.0\n"
      "Via: SIP/2.0/UDP %PEER%;branch=z9hG4bK-1\n"
      "From: \"Alice\" <sip:alice@%PEER%>;tag=a1\n"
      "To: <sip:bob@%PHONE%>\n"
      "Call-ID: call-1@test\n"
      "CSeq: 1 CANCEL\n"
      "Content-Length: 0\n\n");
  std::vector<std::string> sent = h.Drain();
  // Two transactions are answered in turn: the 200 belongs to the CANCEL and the 487 to the
  // INVITE, as their CSeq headers show.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(FirstLine(sent[0]), "SIP/2.0 200 OK");
  EXPECT_EQ(Header(sent[0], "CSeq"), "1 CANCEL");
  EXPECT_EQ(FirstLine(sent[1]), "SIP/2.0 487 Request Terminated");
  EXPECT_EQ(Header(sent[1], "CSeq"), "1 INVITE");
  EXPECT_TRUE(h.ui.Has("log Missed call"));
  EXPECT_TRUE(h.ui.Has("call 0 removed"));
  h.Advance(1000);
  std::vector<std::string> again = h.Drain();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(FirstLine(again[0]), "SIP/2.0 487 Request Terminated");
  // This ACK is for the 487, so it takes the tag from that response and not from the 200.
  h.Deliver(InDialog(Ack(), PhoneTag(sent[1])));
  h.Advance(2500);
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST_F(CallFlow, UnmatchedRequestsAndResponses) {
  // A BYE for a Call-ID the phone does not know is refused, and no session is made for it.
  h.Deliver(
      "BYE sip:bob@%PHONE% SIP/2.0\n"
      "Via: SIP/2.0/UDP %PEER%;branch=z9hG4bK-9\n"
      "From: <sip:alice@%PEER%>;tag=x\n"
      "To: <sip:bob@%PHONE%>;tag=y\n"
      "Call-ID: nobody@test\n"
      "CSeq: 5 BYE\n"
      "Content-Length: 0\n\n");
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 481 Call Leg/Transaction Does Not Exist");
  // A refusal of an INVITE gets its ACK even when no session matches, since the sender would
  // otherwise go on repeating it.
  h.Deliver(
      "SIP/2.0 486 Busy Here\n"
      "Via: SIP/2.0/UDP %PHONE%;branch=z9hG4bK-9\n"
      "From: <sip:bob@%PHONE%>;tag=y\n"
      "To: <sip:alice@%PEER%>;tag=x\n"
      "Call-ID: nobody@test\n"
      "CSeq: 5 INVITE\n"
      "Content-Length: 0\n\n");
  EXPECT_EQ(FirstLine(h.Receive()).substr(0, 4), "ACK ");
  // A 200 to a BYE calls for no ACK, so an unmatched one is dropped without a reply.
  h.Deliver(
      "SIP/2.0 200 OK\n"
      "Via: SIP/2.0/UDP %PHONE%;branch=z9hG4bK-9\n"
      "From: <sip:bob@%PHONE%>;tag=y\n"
      "To: <sip:alice@%PEER%>;tag=x\n"
      "Call-ID: nobody@test\n"
      "CSeq: 6 BYE\n"
      "Content-Length: 0\n\n");
  EXPECT_TRUE(h.Receive(100).empty());
  // The phone is no registrar, so it answers the method with 501.
  h.Deliver(
      "REGISTER sip:%PHONE% SIP/2.0\n"
      "Via: SIP/2.0/UDP %PEER%;branch=z9hG4bK-7\n"
      "From: <sip:alice@%PEER%>;tag=r\n"
      "To: <sip:alice@%PEER%>\n"
      "Call-ID: reg@test\n"
      "CSeq: 1 REGISTER\n"
      "Content-Length: 0\n\n");
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 501 Not Implemented");
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST_F(CallFlow, DoNotDisturbRefusesNewCallsWith480) {
  // Set here because the harness constructor clears appConfig.
  appConfig.dnd = 1;
  h.Deliver(WithSdp(kInvite));
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 480 Temporarily not available");
  EXPECT_TRUE(h.ui.Has("log Missed call"));
  // Zero at once, without an ACK or a tick: this refusal keeps no session for repeats, unlike the
  // ring timeout.
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST_F(CallFlow, OutgoingInviteWithoutAnswerIsSentSixTimesThenTimesOut) {
  std::string target = "dc:127.0.0.1:" + std::to_string(h.peerPort);
  ASSERT_NE(Dial(target.c_str(), kDialCall, nullptr, nullptr), nullptr);
  std::vector<uint32_t> times;
  // Dial sends the first INVITE itself, before any tick, so its time is noted by hand; the loop
  // below adds the five repeats.
  times.push_back(testing_support::g_fakeNow);
  EXPECT_EQ(FirstLine(h.Receive()).substr(0, 7), "INVITE ");
  // At most ten seconds. Five gaps of up to 1750 ms end by 8750 ms, and the loop stops early once
  // the session is gone.
  for (int i = 0; i < 40 && engine.activeSessions > 0; ++i) {
    h.Advance(250);
    for (const std::string& d : h.Drain())
      if (d.compare(0, 7, "INVITE ") == 0) times.push_back(testing_support::g_fakeNow);
  }
  ASSERT_EQ(times.size(), 6u);
  for (size_t i = 1; i < times.size(); ++i) {
    // The clock moves in steps of 250 ms, so an interval of 1500 ms is allowed one tick of delay.
    EXPECT_GE(times[i] - times[i - 1], 1500u);
    EXPECT_LE(times[i] - times[i - 1], 1750u);
  }
  EXPECT_TRUE(h.ui.Has("log Connection timed out"));
  EXPECT_TRUE(h.ui.Has("call 0 removed"));
}

TEST_F(CallFlow, HangingUpAnUnansweredCallSendsCancelWithTheInviteCSeq) {
  std::string target = "dc:127.0.0.1:" + std::to_string(h.peerPort);
  auto* s = static_cast<CallSession*>(Dial(target.c_str(), kDialCall, nullptr, nullptr));
  ASSERT_NE(s, nullptr);
  std::string invite = h.Receive();
  std::string cseq = Header(invite, "CSeq");
  HangUp(s);
  std::string cancel = h.Receive();
  EXPECT_EQ(FirstLine(cancel).substr(0, 7), "CANCEL ");
  // The number stays and the method changes: an INVITE with "7 INVITE" must be followed by "7
  // CANCEL".
  EXPECT_EQ(Header(cancel, "CSeq"), cseq.substr(0, cseq.find(' ')) + " CANCEL");
  EXPECT_EQ(Header(cancel, "Call-ID"), Header(invite, "Call-ID"));
}

TEST_F(CallFlow, DialTextErrorsAndDuplicates) {
  EXPECT_EQ(Dial("12", kDialCall, nullptr, nullptr), nullptr);
  EXPECT_TRUE(h.ui.Has("box Error | Invalid phone number"));
  // The literal is split because a hex escape takes in all hex digits that follow; in one piece, b
  // and c would become part of the escape.
  EXPECT_EQ(Dial("a\x01" "bc", kDialCall, nullptr, nullptr), nullptr);
  EXPECT_TRUE(h.ui.Has("box Info | Enter phone number"));
  EXPECT_EQ(Dial("bob.", kDialCall, nullptr, nullptr), nullptr);
  std::string target = "dc:127.0.0.1:" + std::to_string(h.peerPort);
  EXPECT_NE(Dial(target.c_str(), kDialCall, nullptr, nullptr), nullptr);
  // The first call is still waiting for its answer, so the same target is refused and the session
  // count stays at one.
  EXPECT_EQ(Dial(target.c_str(), kDialCall, nullptr, nullptr), nullptr) << "no second call to the same target";
  EXPECT_EQ(engine.activeSessions, 1);
}

}  // namespace
}  // namespace zolu

namespace zolu {
namespace {

using testing_support::EngineHarness;
using testing_support::FirstLine;
using testing_support::Header;

// Responses from a peer the phone called.
class OutgoingCall : public testing::Test {
 protected:
  EngineHarness h;
  std::string invite;
  // Set by SetUp. A fatal assertion there keeps the test body from running, so the tests use it
  // without a null check.
  CallSession* s = nullptr;

  void SetUp() override {
    std::string target = "dc:bob@127.0.0.1:" + std::to_string(h.peerPort);
    s = static_cast<CallSession*>(Dial(target.c_str(), kDialCall, nullptr, nullptr));
    ASSERT_NE(s, nullptr);
    // Reading the INVITE here leaves the socket empty, so Methods reports only what a test causes
    // afterwards.
    invite = h.Receive();
    ASSERT_EQ(FirstLine(invite).substr(0, 7), "INVITE ");
  }
  // Builds the peer's answer from the INVITE's own Via, From, To and Call-ID, so that the phone
  // can match it to the call, and adds the callee's To tag. The CSeq is passed in because the same
  // helper answers both the INVITE and a later BYE. The lines already end in CR LF, and Deliver
  // fills in the Contact address.
  std::string Response(const std::string& status, const std::string& cseq, bool withSdp) {
    std::string sdp =
        "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 40010 RTP/AVP 0\r\n";
    std::string r = "SIP/2.0 " + status + "\r\nVia: " + Header(invite, "Via") + "\r\nFrom: " + Header(invite, "From") +
                    "\r\nTo: " + Header(invite, "To") + ";tag=callee\r\nCall-ID: " + Header(invite, "Call-ID") +
                    "\r\nCSeq: " + cseq + "\r\nContact: <sip:bob@%PEER%>\r\n";
    if (withSdp) return r + "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    return r + "Content-Length: 0\r\n\r\n";
  }
  std::string InviteCSeq() { return Header(invite, "CSeq"); }
  // The first word of each datagram waiting at the peer, in order of arrival; a response would
  // show up as "SIP/2.0". Reading empties the socket, so each call covers what was sent since the
  // last one.
  std::vector<std::string> Methods() {
    std::vector<std::string> m;
    for (const std::string& d : h.Drain()) m.push_back(d.substr(0, d.find(' ')));
    return m;
  }
};

TEST_F(OutgoingCall, AProvisionalResponseStopsRetransmissionsForGood) {
  h.Deliver(Response("100 Trying", InviteCSeq(), false));
  // Far beyond the time in which an unanswered INVITE is repeated and given up.
  h.Advance(60000);
  EXPECT_TRUE(Methods().empty()) << "no INVITE is resent after a 100, and nothing gives up by time";
  EXPECT_TRUE(s->inUse);
  HangUp(s);
  // No final response has arrived, so hanging up still means CANCEL and not BYE.
  EXPECT_EQ(Methods(), std::vector<std::string>{"CANCEL"});
}

TEST_F(OutgoingCall, ARepeated200IsAcknowledgedAgain) {
  h.Deliver(Response("200 OK", InviteCSeq(), true));
  EXPECT_EQ(Methods(), std::vector<std::string>{"ACK"});
  EXPECT_TRUE(s->flags & kSessionConnected);
  // To the phone, a second 200 means the peer missed the ACK; it must send that again without
  // setting the call up anew.
  h.Deliver(Response("200 OK", InviteCSeq(), true));
  EXPECT_EQ(Methods(), std::vector<std::string>{"ACK"});
  HangUp(s);
  EXPECT_EQ(Methods(), std::vector<std::string>{"BYE"});
  // Read after HangUp, when engine.cseq stands at the number of the BYE; an earlier value would
  // not match the request being answered.
  std::string cseq = std::to_string(engine.cseq) + " BYE";
  h.Deliver(Response("200 OK", cseq, false));
  // The answered call has media threads, and its slot is freed only after they have stopped in
  // real time and further ticks have run.
  h.SettleMedia();
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST_F(OutgoingCall, A200RacingTheCancelIsEndedWithBye) {
  h.Deliver(Response("180 Ringing", InviteCSeq(), false));
  HangUp(s);
  EXPECT_EQ(Methods(), std::vector<std::string>{"CANCEL"});
  h.Deliver(Response("200 OK", InviteCSeq(), true));
  std::vector<std::string> sent = Methods();
  // The peer has accepted the call, so the CANCEL came too late: the 200 needs its ACK, and only a
  // BYE can then end the dialog.
  EXPECT_EQ(sent, (std::vector<std::string>{"ACK", "BYE"})) << "the answer raced the CANCEL";
  std::string cseq = std::to_string(engine.cseq) + " BYE";
  h.Deliver(Response("200 OK", cseq, false));
  h.SettleMedia();
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST_F(OutgoingCall, AFinalRefusalIsAcknowledgedAndLogged) {
  h.Deliver(Response("486 Busy Here", InviteCSeq(), false));
  EXPECT_EQ(Methods(), std::vector<std::string>{"ACK"});
  EXPECT_TRUE(h.ui.Has("log Busy Here"));
  EXPECT_TRUE(h.ui.Has("ring stop"));
  h.Advance(1000);
  EXPECT_EQ(engine.activeSessions, 0);
}

}  // namespace
}  // namespace zolu

namespace zolu {
namespace {

// Does what CallFlow::PhoneTag does, for the tests below that have no fixture.
std::string CallFlowTag(const std::string& response) {
  std::string to = Header(response, "To");
  size_t p = to.find("tag=");
  return p == std::string::npos ? std::string() : to.substr(p + 4);
}

// Send times of what the phone repeats until an ACK that never comes.
std::vector<uint32_t> RepeatTimes(EngineHarness& h, const std::string& status, int seconds) {
  std::vector<uint32_t> times;
  uint32_t start = testing_support::g_fakeNow;
  // What is waiting before the clock moves was sent at once and counts as time 0. Datagrams with
  // another status line are read and thrown away.
  for (const std::string& d : h.Drain())
    if (FirstLine(d) == status) times.push_back(0);
  // Four ticks of 250 ms make a second, so the times are exact to one tick.
  for (int i = 0; i < seconds * 4; ++i) {
    h.Advance(250);
    for (const std::string& d : h.Drain())
      if (FirstLine(d) == status) times.push_back(testing_support::g_fakeNow - start);
  }
  return times;
}

TEST(Repeats, AutoAnswered200IsSentFiveTimesTwoSecondsApartThenTheCallEnds) {
  EngineHarness h;
  appConfig.autoanswer = 1;
  h.Deliver(WithSdp(kInvite));
  // The fifth 200 goes out after 8 to 9 seconds; the rest of the 14 seconds shows that no sixth
  // follows.
  std::vector<uint32_t> t = RepeatTimes(h, "SIP/2.0 200 OK", 14);
  ASSERT_EQ(t.size(), 5u);
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_GE(t[i] - t[i - 1], 2000u);
    EXPECT_LE(t[i] - t[i - 1], 2250u);
  }
  EXPECT_TRUE(h.ui.Has("ring answered"));
  EXPECT_TRUE(h.ui.Has("call 0 removed"));
  h.SettleMedia();
  EXPECT_EQ(engine.activeSessions, 0);
}

// A spoofed INVITE names any address in its SDP; an auto-answering phone sends
// media there only once the ACK shows the caller saw the 200 (it carries the
// phone's To tag). Until then only the 200 is repeated.
TEST(Repeats, AutoAnsweredCallSendsMediaOnlyAfterTheAck) {
  struct Case {
    const char* what;
    const char* toTag;  // of the ACK; nullptr: no ACK
    bool media;
  } cases[] = {
      {"no ACK", nullptr, false},
      {"ACK with another To tag", "guessed", false},
      {"ACK with the phone's To tag", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
    // Lives in a block of its own so that its destructor has stopped the engine and put the real
    // clock back before the waiting below. The constructor selects the "none" backend, so the
    // virtual one has to be chosen after it.
    EngineHarness h;
    // A speaker that exists, so that media once started keeps running.
    ASSERT_EQ(SelectAudioBackend("virtual"), 0);
    SetVirtualAudioFiles(nullptr, nullptr);
    EnumerateSoundDevices();
    ASSERT_EQ(OpenSoundOutput(nullptr, true), 0);
    appConfig.autoanswer = 1;
    h.Deliver(WithSdp(kInvite));
    std::vector<std::string> sent = h.Drain();
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(FirstLine(sent[0]), "SIP/2.0 200 OK");
    EXPECT_TRUE(h.ui.Has("ring answered"));
    if (c.toTag) {
      // The phone chooses its tag at run time, so the table cannot hold it; it is read from the
      // 200 just received.
      std::string tag = *c.toTag ? std::string(c.toTag) : CallFlowTag(sent[0]);
      std::string ack = Ack();
      ack.replace(ack.find("PHONETAG"), 8, tag);
      h.Deliver(ack);
    }
    // Longer than the largest gap between repeats, 2250 ms, so a call still waiting for its ACK
    // must have sent the 200 again by now.
    h.Advance(2500);
    std::vector<std::string> repeats = h.Drain();
    EXPECT_EQ(!repeats.empty(), !c.media) << "the 200 is repeated until the right ACK";
    // Real time for the media threads to start, or to fail.
    SleepMs(300);
    // The RTP itself is watched on the wire by the integration test.
    EXPECT_EQ(std::atomic_ref<int>(sessions[0].mediaActive).load() != 0, c.media);
    // Read through atomic_ref because the media threads work on these fields at the same time.
    EXPECT_EQ(std::atomic_ref<int>(engine.mediaSessions).load(), c.media ? 1 : 0);
    }
    // With the real clock back the virtual microphone delivers again, and the
    // capture thread sees the engine stopped and lets the device go.
    WaitForCaptureThread(3000);
    EXPECT_FALSE(CaptureThreadRunning());
    // The output is let go after the capture thread has ended, and the backend is switched back
    // last, when no device is in use.
    OpenSoundOutput(nullptr, false);
    SelectAudioBackend("none");
  }
}

TEST(Repeats, DeclineIsRepeatedAfterOneSecondThenEveryTwo) {
  EngineHarness h;
  h.Deliver(WithSdp(kInvite));
  h.Receive();  // 180
  // Hanging up an incoming call that still rings declines it, so a 603 goes out at once and is the
  // time 0 entry.
  HangUp(&sessions[0]);
  std::vector<uint32_t> t = RepeatTimes(h, "SIP/2.0 603 Decline", 12);
  // By the limits below, the fifth send comes no later than 1250 + 3 x 2250 = 8000 ms, which
  // leaves four seconds to catch a sixth.
  ASSERT_EQ(t.size(), 5u) << "the first send and 4 repeats";
  EXPECT_GE(t[1] - t[0], 1000u);
  EXPECT_LE(t[1] - t[0], 1250u);
  for (size_t i = 2; i < t.size(); ++i) {
    EXPECT_GE(t[i] - t[i - 1], 2000u);
    EXPECT_LE(t[i] - t[i - 1], 2250u);
  }
  // No ACK ever came, so the session must be freed by running out of repeats.
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST(Repeats, RingTimeout480IsRepeatedAfterOneSecondThenEveryOneAndAHalf) {
  EngineHarness h;
  h.Deliver(WithSdp(kInvite));
  h.Receive();  // 180
  // Stops one tick short of 30 seconds, so that the first 480 falls inside the measured time.
  h.Advance(29750);
  std::vector<uint32_t> t = RepeatTimes(h, "SIP/2.0 480 Temporarily not available", 10);
  ASSERT_EQ(t.size(), 5u);
  // The first 480 is sent by the ring timer and not by a call from the test, so it may come up to
  // two ticks after the start.
  EXPECT_LE(t[0], 500u);
  EXPECT_GE(t[1] - t[0], 1000u);
  EXPECT_LE(t[1] - t[0], 1250u);
  // With these limits the fifth send comes by 500 + 1250 + 3 x 1750 = 7000 ms, well within the ten
  // seconds watched.
  for (size_t i = 2; i < t.size(); ++i) {
    EXPECT_GE(t[i] - t[i - 1], 1500u);
    EXPECT_LE(t[i] - t[i - 1], 1750u);
  }
}

}  // namespace
}  // namespace zolu
