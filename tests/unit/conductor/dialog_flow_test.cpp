// Dialogs after they are set up: re-INVITEs and UPDATEs from the peer, hold,
// requests inside a call, forked answers, challenges to an INVITE, and which
// responses get an ACK. Raw SIP from a peer socket, a fake clock for the timers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "media/tone_request.h"
#include "media/tone_thread.h"
#include "messaging/conversation.h"
#include "sip/call_control.h"
#include "support/engine_harness.h"

namespace zolu {
namespace {

using testing_support::EngineHarness;
using testing_support::FirstLine;
using testing_support::Header;

// Takes the text after "tag=" up to the next semicolon, angle bracket or space:
// "<sip:bob@h>;tag=b1" gives "b1". When none of these follows, the length is huge and substr stops
// at the end of the line. A line without a tag gives an empty string.
std::string TagOf(const std::string& addressLine) {
  size_t p = addressLine.find("tag=");
  if (p == std::string::npos) return {};
  return addressLine.substr(p + 4, addressLine.find_first_of(";> ", p + 4) - p - 4);
}

// The version goes into the o= line, and callers raise it with each new description in a dialog.
// Without a direction no attribute is written, which in SDP means sendrecv.
std::string Sdp(const char* address, int port, int version, const char* direction = nullptr) {
  return "v=0\r\no=- 1 " + std::to_string(version) + " IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 " + address +
         "\r\nt=0 0\r\nm=audio " + std::to_string(port) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n" +
         (direction ? "a=" + std::string(direction) + "\r\n" : std::string());
}

// The length is taken from the finished SDP, so the SDP must not hold placeholders such as %PEER%,
// whose replacement would change its size. The head must end with a line break, since the next
// header is appended directly.
std::string WithBody(std::string head, const std::string& sdp) {
  if (sdp.empty()) return head + "Content-Length: 0\n\n";
  return head + "Content-Type: application/sdp\nContent-Length: " + std::to_string(sdp.size()) + "\n\n" + sdp;
}

// Takes the first word of each datagram. A response therefore shows up as "SIP/2.0", and comparing
// with a list of methods also proves that no response was mixed in.
std::vector<std::string> MethodsOf(const std::vector<std::string>& sent) {
  std::vector<std::string> m;
  for (const std::string& d : sent) m.push_back(d.substr(0, d.find(' ')));
  return m;
}

// A call the phone placed to the peer, answered with a 200 that record-routes
// through the peer's own address (so in-dialog requests still reach the peer).
class PlacedCall : public testing::Test {
 public:
  EngineHarness h;
  std::string invite;
  CallSession* s = nullptr;
  std::string route;

  void SetUp() override {
    // The target names the harness's peer port, so the INVITE comes straight to the test's socket.
    std::string target = "dc:bob@127.0.0.1:" + std::to_string(h.peerPort);
    s = static_cast<CallSession*>(Dial(target.c_str(), kDialCall, nullptr, nullptr));
    ASSERT_NE(s, nullptr);
    invite = h.Receive();
    ASSERT_EQ(FirstLine(invite).substr(0, 7), "INVITE ");
    route = "<sip:127.0.0.1:" + std::to_string(h.peerPort) + ";lr>";
  }
  std::string OurTag() { return TagOf(Header(invite, "From")); }
  std::string InviteCSeq() { return Header(invite, "CSeq"); }
  // Builds each response from the headers of the first INVITE, even when it answers a later INVITE
  // or a BYE, so the CSeq and the To tag are what tell responses apart. An empty tag still writes
  // ";tag=", as the 100 Trying responses here do.
  std::string Response(const std::string& status, const std::string& cseq, const std::string& tag,
                       const std::string& sdp, const std::string& extra = "") {
    return WithBody("SIP/2.0 " + status + "\nVia: " + Header(invite, "Via") + "\nFrom: " + Header(invite, "From") +
                        "\nTo: " + Header(invite, "To") + ";tag=" + tag + "\nCall-ID: " + Header(invite, "Call-ID") +
                        "\nCSeq: " + cseq + "\nContact: <sip:bob@%PEER%>\n" + extra,
                    sdp);
  }
  // Completes the call with media port 40010. Exactly one ACK must come back, so a test that
  // starts with Answer has an empty socket and a connected session.
  void Answer() {
    h.Deliver(Response("200 OK", InviteCSeq(), "callee", Sdp("127.0.0.1", 40010, 2), "Record-Route: " + route + "\n"));
    ASSERT_EQ(MethodsOf(h.Drain()), std::vector<std::string>{"ACK"});
    ASSERT_TRUE(s->flags & kSessionConnected);
  }
  // A request from the peer inside the dialog. Its To URI lacks the port our
  // From had, as some phones write it.
  std::string PeerRequest(const std::string& method, int cseq, const std::string& extra, const std::string& sdp) {
    // From and To are the other way round than in the INVITE, because the peer is now the sender:
    // its tag "callee" goes in From and ours in To. The peer counts its own CSeq, independent of
    // the phone's.
    return WithBody(method + " sip:tester@%PHONE% SIP/2.0\nVia: SIP/2.0/UDP %PEER%;branch=z9hG4bK-p" +
                        std::to_string(cseq) + "\nFrom: <sip:bob@%PEER%>;tag=callee\nTo: <sip:tester@127.0.0.1>;tag=" +
                        OurTag() + "\nCall-ID: " + Header(invite, "Call-ID") + "\nCSeq: " + std::to_string(cseq) + " " +
                        method + "\n" + extra,
                    sdp);
  }
};

TEST_F(PlacedCall, PeerReInviteIsAnsweredWithOurSdpAndThePeersByeStillEndsTheCall) {
  Answer();
  h.Deliver(PeerRequest("INVITE", 7, "Contact: <sip:bob@%PEER%>\n", Sdp("127.0.0.1", 40012, 3)));
  std::string ok = h.Receive();
  EXPECT_EQ(FirstLine(ok), "SIP/2.0 200 OK");
  EXPECT_EQ(Header(ok, "CSeq"), "7 INVITE");
  EXPECT_EQ(Header(ok, "Content-Type"), "application/sdp");
  // A response copies From and To from the request, so our tag stands in To here, although it
  // stood in From in our INVITE.
  EXPECT_EQ(TagOf(Header(ok, "To")), OurTag());
  EXPECT_EQ(TagOf(Header(ok, "From")), "callee");
  EXPECT_EQ(s->peerRtpPort, 40012) << "the new SDP is taken";
  h.Deliver(PeerRequest("ACK", 7, "", ""));
  // An ACK is never answered, so anything sent here would be wrong, including a repeat of the 200.
  EXPECT_TRUE(h.Drain().empty());

  h.Deliver(PeerRequest("BYE", 8, "", ""));
  std::string bye = h.Receive();
  EXPECT_EQ(FirstLine(bye), "SIP/2.0 200 OK");
  EXPECT_EQ(Header(bye, "CSeq"), "8 BYE");
  h.SettleMedia();
  h.Advance(1000);
  EXPECT_EQ(engine.activeSessions, 0);
  EXPECT_EQ(h.ui.Count("call 0 removed"), 1) << "one removal for the one row";
}

TEST(PlacedCallEnd, OurByeAfterAReInviteKeepsRouteAndTagsAndNoResponseToItIsAcked) {
  for (const char* answer : {"200 OK", "404 Not here", "481 Call Leg/Transaction Does Not Exist"}) {
    SCOPED_TRACE(answer);
    // Each answer needs a fresh engine and call, so the fixture is built by hand inside the loop.
    // TestBody is pure virtual in gtest's Test and needs an empty body before the type can be
    // created.
    struct Call : PlacedCall {
      void TestBody() override {}
    } c;
    // gtest does not run SetUp for an object created by hand.
    c.SetUp();
    c.Answer();
    // A target refresh: only the remote target changes.
    c.h.Deliver(c.PeerRequest("INVITE", 7, "Contact: <sip:bob@%PEER%;line=2>\n", Sdp("127.0.0.1", 40012, 3)));
    ASSERT_EQ(FirstLine(c.h.Receive()), "SIP/2.0 200 OK");
    c.h.Deliver(c.PeerRequest("ACK", 7, "", ""));
    HangUp(c.s);
    std::string bye = c.h.Receive();
    // The request line uses the Contact of the re-INVITE, marked by line=2, while Route still
    // comes from the first 200, since the re-INVITE carries no Record-Route.
    EXPECT_EQ(FirstLine(bye), "BYE sip:bob@127.0.0.1:" + std::to_string(c.h.peerPort) + ";line=2 SIP/2.0");
    EXPECT_EQ(Header(bye, "Route"), c.route);
    EXPECT_EQ(TagOf(Header(bye, "To")), "callee");
    EXPECT_EQ(TagOf(Header(bye, "From")), c.OurTag());
    // The peer's re-INVITE had "tester" in its To. If the phone took over the addresses of that
    // request without swapping them, its BYE would be addressed to itself.
    EXPECT_EQ(Header(bye, "To").find("tester"), std::string::npos) << "To names the peer";
    // The error answers matter as much as the 200: after 404 or 481 the call must be gone as well,
    // with no repeat of the BYE.
    c.h.Deliver(c.Response(answer, Header(bye, "CSeq"), "callee", ""));
    EXPECT_TRUE(c.h.Drain().empty()) << "no ACK for a response to a BYE";
    c.h.SettleMedia();
    EXPECT_EQ(engine.activeSessions, 0);
  }
}

TEST_F(PlacedCall, AnUpdateWithSdpIsAnsweredWithOurs) {
  Answer();
  // Unlike a re-INVITE, an UPDATE is complete with its 200, so no ACK from the peer follows here.
  h.Deliver(PeerRequest("UPDATE", 9, "", Sdp("127.0.0.1", 40014, 3)));
  std::string ok = h.Receive();
  EXPECT_EQ(FirstLine(ok), "SIP/2.0 200 OK");
  EXPECT_EQ(Header(ok, "CSeq"), "9 UPDATE");
  EXPECT_EQ(Header(ok, "Content-Type"), "application/sdp");
  EXPECT_EQ(s->peerRtpPort, 40014);
  EXPECT_TRUE(s->inUse && (s->flags & kSessionConnected));
}

TEST_F(PlacedCall, AnswerFromAnotherForkAfterTheFirstIsAckedThenEndedWithBye) {
  // Two branches of a forked INVITE ring with different To tags, which makes two early dialogs for
  // one session.
  h.Deliver(Response("180 Ringing", InviteCSeq(), "first", ""));
  h.Deliver(Response("180 Ringing", InviteCSeq(), "second", ""));
  h.Drain();
  // The branch that answers first is the call, whichever rang first.
  h.Deliver(Response("200 OK", InviteCSeq(), "second", Sdp("127.0.0.1", 40010, 2)));
  ASSERT_EQ(MethodsOf(h.Drain()), std::vector<std::string>{"ACK"});
  ASSERT_TRUE(s->flags & kSessionConnected);

  // The late 200 has the same Call-ID and CSeq as the accepted one; only its To tag shows that it
  // comes from another phone.
  h.Deliver(Response("200 OK", InviteCSeq(), "first", Sdp("127.0.0.1", 40020, 2)));
  std::vector<std::string> sent = h.Drain();
  // The ACK stops the other phone from repeating its 200, and the BYE then ends the dialog that
  // this 200 set up.
  ASSERT_EQ(MethodsOf(sent), (std::vector<std::string>{"ACK", "BYE"}));
  EXPECT_EQ(TagOf(Header(sent[0], "To")), "first");
  EXPECT_EQ(TagOf(Header(sent[1], "To")), "first");
  EXPECT_EQ(Header(sent[1], "Call-ID"), Header(invite, "Call-ID"));
  h.Deliver(Response("200 OK", Header(sent[1], "CSeq"), "first", ""));
  h.SettleMedia();
  EXPECT_EQ(engine.activeSessions, 1) << "the call goes on with the first answer";
  EXPECT_TRUE(s->flags & kSessionConnected);
  // The port stays at 40010; taking 40020 from the late answer would send the audio to the phone
  // that was just dropped.
  EXPECT_EQ(s->peerRtpPort, 40010);
  EXPECT_EQ(h.ui.Count("call 0 removed"), 0);

  HangUp(s);
  std::string bye = h.Receive();
  EXPECT_EQ(FirstLine(bye).substr(0, 4), "BYE ");
  // The call's own tag must have survived the BYE sent to the other branch.
  EXPECT_EQ(TagOf(Header(bye, "To")), "second");
}

TEST_F(PlacedCall, RequestsInsideTheCallGetAFinalAnswerAndLeaveItAlone) {
  Answer();
  struct Case {
    const char* method;
    const char* status;
  };
  const Case cases[] = {
      {"OPTIONS", "SIP/2.0 200 OK"},
      {"INFO", "SIP/2.0 200 OK"},
      {"REFER", "SIP/2.0 603 Decline"},
      {"NOTIFY", "SIP/2.0 501 Not Implemented"},
      {"OPTIONS", "SIP/2.0 200 OK"},
  };
  // The number rises before each request, 21 to 25 for the cases and 26 for the BYE, as requests
  // within a dialog must.
  int cseq = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    h.Deliver(PeerRequest(c.method, ++cseq, "Contact: <sip:bob@%PEER%>\n", ""));
    std::vector<std::string> sent = h.Drain();
    // One datagram exactly: a request inside the call gets a single final answer, with no
    // provisional one before it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(FirstLine(sent[0]), c.status);
    EXPECT_EQ(Header(sent[0], "CSeq"), std::to_string(cseq) + " " + c.method);
    // A refused or unsupported method must not end the call, so the session has no end time and
    // keeps its connected flag and its RTP socket.
    EXPECT_TRUE(s->inUse && !s->endTime && (s->flags & kSessionConnected));
    EXPECT_GT(s->rtpSocket, 0);
  }
  EXPECT_EQ(engine.activeSessions, 1);
  EXPECT_EQ(h.ui.Count("call 0 removed"), 0);
  h.Deliver(PeerRequest("BYE", ++cseq, "", ""));
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 200 OK");
}

// Challenges to the INVITE: each is ACKed on the INVITE's branch; a repeat of
// one already answered gets its ACK and nothing more.
class ChallengedCall : public PlacedCall {
 protected:
  void SetUp() override {
    // The credentials are set after the harness is built and before the base SetUp dials, so they
    // are in place when the challenge arrives.
    std::snprintf(appConfig.loginname, sizeof appConfig.loginname, "alice");
    std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "secret");
    PlacedCall::SetUp();
  }
  std::string Challenge(const std::string& cseq, const std::string& nonce) {
    return Response("407 Proxy Authentication Required", cseq, "proxy", "",
                    "Proxy-Authenticate: Digest realm=\"zolu.test\", nonce=\"" + nonce + "\", qop=\"auth\"\n");
  }
};

TEST_F(ChallengedCall, RepeatedChallengeIsAckedWithoutAnotherInvite) {
  h.Deliver(Response("100 Trying", InviteCSeq(), "", ""));
  h.Deliver(Challenge(InviteCSeq(), "n1"));
  std::vector<std::string> sent = h.Drain();
  // The order counts: the ACK closes the challenged transaction before the new INVITE opens
  // another one.
  ASSERT_EQ(MethodsOf(sent), (std::vector<std::string>{"ACK", "INVITE"}));
  EXPECT_EQ(Header(sent[0], "Via"), Header(invite, "Via")) << "the ACK is on the INVITE's branch";
  EXPECT_NE(Header(sent[1], "Proxy-Authorization").find("nonce=\"n1\""), std::string::npos);
  std::string second = Header(sent[1], "CSeq");
  // The INVITE with credentials is a new request and needs its own CSeq, which the checks below
  // use to tell it from the first.
  EXPECT_NE(second, InviteCSeq());

  // The proxy resends its challenge on its timer until it sees the ACK.
  for (int i = 0; i < 4; ++i) {
    // Four rounds of 500 ms add up to 2000 ms, longer than the INVITE's repeat interval, so the
    // second INVITE may be repeated along the way. That is why up to one INVITE per round is
    // accepted.
    h.Advance(500);
    h.Deliver(Challenge(InviteCSeq(), "n1"));
    std::vector<std::string> again = h.Drain();
    int invites = 0, acks = 0;
    for (const std::string& d : again) {
      if (d.compare(0, 7, "INVITE ") == 0) {
        ++invites;
        EXPECT_EQ(Header(d, "CSeq"), second) << "only the authenticated INVITE's own retransmission";
      }
      if (d.compare(0, 4, "ACK ") == 0) {
        ++acks;
        // An ACK keeps the number of the INVITE it acknowledges and changes only the method: "5
        // INVITE" becomes "5 ACK".
        EXPECT_EQ(Header(d, "CSeq"), InviteCSeq().substr(0, InviteCSeq().find(' ')) + " ACK");
      }
    }
    EXPECT_EQ(acks, 1);
    EXPECT_LE(invites, 1);
  }
  EXPECT_TRUE(s->inUse && !s->endTime);

  // The same nonce challenged again: the password is wrong.
  h.Deliver(Challenge(second, "n1"));
  EXPECT_EQ(MethodsOf(h.Drain()), std::vector<std::string>{"ACK"});
  EXPECT_TRUE(h.ui.Has("log Proxy Authentication Required"));
  h.SettleMedia();
  EXPECT_EQ(engine.activeSessions, 0);
  EXPECT_EQ(h.ui.Count("call 0 removed"), 1);
}

TEST_F(ChallengedCall, AuthenticatedRetriesAreBounded) {
  std::string cseq = InviteCSeq();
  int invites = 0;  // authenticated ones, not counting retransmissions
  for (int i = 0; i < 12 && engine.activeSessions > 0; ++i) {
    h.Deliver(Response("100 Trying", cseq, "", ""));
    // Each round brings a new nonce, so the rule for a repeated nonce cannot stop the exchange;
    // only a limit on the number of tries can.
    h.Deliver(Challenge(cseq, "nonce" + std::to_string(i)));
    for (const std::string& d : h.Drain())
      if (d.compare(0, 7, "INVITE ") == 0 && Header(d, "CSeq") != cseq) {
        ++invites;
        // The next challenge must answer the newest INVITE. One with an old CSeq would count as a
        // repeat and get nothing but an ACK.
        cseq = Header(d, "CSeq");
      }
    h.SettleMedia();
  }
  EXPECT_GE(invites, 1);
  // The loop offers up to 12 challenges, so passing this check shows that the phone stopped by
  // itself.
  EXPECT_LE(invites, 3);
  EXPECT_EQ(engine.activeSessions, 0);
}

TEST_F(PlacedCall, A200RacingTheCancelIsAckedBeforeTheBye) {
  h.Deliver(Response("180 Ringing", InviteCSeq(), "callee", ""));
  HangUp(s);
  // Before an answer, hanging up sends a CANCEL, since there is no confirmed dialog yet for a BYE
  // to end.
  EXPECT_EQ(MethodsOf(h.Drain()), std::vector<std::string>{"CANCEL"});
  h.Deliver(Response("200 OK", InviteCSeq(), "callee", Sdp("127.0.0.1", 40010, 2)));
  std::vector<std::string> sent = h.Drain();
  // The 200 crossed the CANCEL, so the peer now has a live call. It needs the ACK to stop
  // repeating its answer and the BYE to end the call.
  ASSERT_EQ(MethodsOf(sent), (std::vector<std::string>{"ACK", "BYE"}));
  EXPECT_EQ(TagOf(Header(sent[1], "To")), "callee");
}

// A call the phone answered.
class AnsweredCall : public testing::Test {
 protected:
  EngineHarness h;
  // The incoming call is the only one in a fresh engine and takes the first row.
  static CallSession& s() { return sessions[0]; }
  std::string ourTag;
  std::string route;

  std::string Request(const std::string& method, int cseq, const std::string& toTag, const std::string& sdp,
                      const std::string& extra = "") {
    // The branch is made from the CSeq number alone, so a CANCEL or ACK numbered 1 has the same
    // branch as the first INVITE. The To tag is left out when empty, as in the opening INVITE and
    // its CANCEL.
    return WithBody(method + " sip:bob@%PHONE% SIP/2.0\nVia: SIP/2.0/UDP %PEER%;branch=z9hG4bK-a" + std::to_string(cseq) +
                        "\nFrom: \"Alice\" <sip:alice@%PEER%>;tag=a1\nTo: <sip:bob@%PHONE%>" +
                        (toTag.empty() ? "" : ";tag=" + toTag) + "\nCall-ID: answered@test\nCSeq: " +
                        std::to_string(cseq) + " " + method + "\n" + extra,
                    sdp);
  }
  void SetUp() override {
    // With automatic answering, the first datagram back is already the 200. SetUp sends no ACK for
    // it, so each test decides when the peer confirms the call.
    appConfig.autoanswer = 1;
    route = "<sip:127.0.0.1:" + std::to_string(h.peerPort) + ";lr>";
    h.Deliver(Request("INVITE", 1, "", Sdp("127.0.0.1", 40002, 2),
                      "Record-Route: " + route + "\nContact: <sip:alice@%PEER%>\n"));
    std::string ok = h.Receive();
    ASSERT_EQ(FirstLine(ok), "SIP/2.0 200 OK");
    ourTag = TagOf(Header(ok, "To"));
    ASSERT_FALSE(ourTag.empty());
  }
};

TEST_F(AnsweredCall, HoldAndResumeAreAnsweredWithOurSdpAndKeepTheRoute) {
  h.Deliver(Request("ACK", 1, ourTag, ""));
  struct Step {
    const char* address;
    int port;
    const char* direction;
    bool held;            // nothing to send to the peer
    const char* answered;  // the direction our answer states, if any
  };
  const Step steps[] = {
      {"0.0.0.0", 40002, nullptr, true, nullptr},          {"127.0.0.1", 40002, nullptr, false, nullptr},
      {"127.0.0.1", 40002, "sendonly", false, "recvonly"}, {"127.0.0.1", 40002, "inactive", false, "inactive"},
      {"127.0.0.1", 40002, "recvonly", false, "sendonly"}, {"127.0.0.1", 0, nullptr, true, nullptr},
      {"127.0.0.1", 40006, "sendrecv", false, nullptr},
  };
  int cseq = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.address) + " " + std::to_string(step.port) + " " +
                 (step.direction ? step.direction : ""));
    ++cseq;
    // CSeq and SDP version rise together: the opening INVITE had 1 and 2, so the first step here
    // has 2 and 3.
    h.Deliver(Request("INVITE", cseq, ourTag, Sdp(step.address, step.port, cseq + 1, step.direction),
                      "Contact: <sip:alice@%PEER%;refreshed>\n"));
    std::string ok = h.Receive();
    EXPECT_EQ(FirstLine(ok), "SIP/2.0 200 OK");
    EXPECT_EQ(Header(ok, "CSeq"), std::to_string(cseq) + " INVITE");
    EXPECT_EQ(Header(ok, "Content-Type"), "application/sdp");
    EXPECT_EQ((s().flags & kSessionNoMediaToSend) != 0, step.held);
    for (const char* d : {"sendonly", "recvonly", "inactive"}) {
      // The search includes the line breaks on both sides, so only a whole attribute line counts.
      bool stated = ok.find(std::string("\r\na=") + d + "\r\n") != std::string::npos;
      EXPECT_EQ(stated, step.answered && std::string(step.answered) == d) << d;
    }
    // Each re-INVITE is confirmed before the next one, so no repeat of an earlier 200 can be read
    // as the answer to the next step.
    h.Deliver(Request("ACK", cseq, ourTag, ""));
  }
  EXPECT_TRUE(h.Drain().empty());
  HangUp(&s());
  std::string bye = h.Receive();
  // The last Contact sent by the peer is the target, while Route still follows the Record-Route of
  // the opening INVITE.
  EXPECT_EQ(FirstLine(bye), "BYE sip:alice@127.0.0.1:" + std::to_string(h.peerPort) + ";refreshed SIP/2.0");
  EXPECT_EQ(Header(bye, "Route"), route);
  EXPECT_EQ(TagOf(Header(bye, "To")), "a1");
  EXPECT_EQ(TagOf(Header(bye, "From")), ourTag);
}

TEST_F(AnsweredCall, CancelAfterOur200Gets200AndNo487) {
  // The peer has not confirmed the call yet, so the CANCEL arrives after our 200 but before the
  // ACK, when it can no longer undo anything.
  h.Deliver(Request("CANCEL", 1, "", ""));
  std::vector<std::string> sent = h.Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(FirstLine(sent[0]), "SIP/2.0 200 OK");
  EXPECT_EQ(Header(sent[0], "CSeq"), "1 CANCEL");
  // Our unconfirmed 200 repeats every 2000 ms, so 2250 ms is enough for a repeat to fall due. The
  // loop accepts that repeat and would catch a 487.
  h.Advance(2250);
  for (const std::string& d : h.Drain()) {
    EXPECT_EQ(FirstLine(d), "SIP/2.0 200 OK");
    EXPECT_EQ(Header(d, "CSeq"), "1 INVITE") << "only our 200 is repeated";
  }
  // The late ACK still completes the call, as if the CANCEL had not come.
  h.Deliver(Request("ACK", 1, ourTag, ""));
  EXPECT_TRUE(s().inUse && !s().endTime && (s().flags & kSessionConnected));
  EXPECT_EQ(h.ui.Count("call 0 removed"), 0);
  EXPECT_FALSE(h.ui.Has("log Missed call"));
}

TEST_F(AnsweredCall, InDialogOptionsKeepTheCall) {
  h.Deliver(Request("ACK", 1, ourTag, ""));
  for (int i = 0; i < 3; ++i) {
    h.Advance(2000);
    // Throws away whatever the timers sent in those two seconds, so that the one datagram read
    // next is the answer to this OPTIONS.
    h.Drain();
    h.Deliver(Request("OPTIONS", 2 + i, ourTag, ""));
    std::vector<std::string> sent = h.Drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(FirstLine(sent[0]), "SIP/2.0 200 OK");
  }
  EXPECT_TRUE(s().inUse && !s().endTime);
  // An open RTP socket shows that the media was left alone too, not just the session's state.
  EXPECT_GT(s().rtpSocket, 0);
  EXPECT_EQ(engine.activeSessions, 1);
}

}  // namespace
}  // namespace zolu
