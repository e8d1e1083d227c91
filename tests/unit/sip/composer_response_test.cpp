// Answers to received messages: session responses copy the request's lines,
// canned responses and ACKs go straight back to the sender.
#include <arpa/inet.h>

#include <string>

#include "composer_test_support.h"
#include "media/sdp.h"
#include "sip/sip_parser.h"

namespace zolu::test {
namespace {

// Receive() turns a fixture into a parsed request, IncomingCall() gives the session what an INVITE
// would have left in it, and Compose() builds the answer in the session's buffer. Canned answers
// skip that buffer unless the session repeats them; they go out through the socket and are read
// back with Received().
class ResponseTest : public ComposerFixture {
 protected:
  void SetUp() override {
    ComposerFixture::SetUp();
    UseDefaultCodecs();
  }

  // A received datagram from the loopback peer, parsed as the receive thread does.
  void Receive(SipMessage* m, const char* fixture) {
    std::string text = SipFixture(fixture);
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    // The port is passed in network byte order. Answers go to this source address, so it has to be
    // the peer's, or Received() would find nothing. A failing ASSERT leaves this helper but not
    // the calling test.
    ASSERT_GT(LoadSipDatagram(m, text.data(), static_cast<int>(text.size()), Loopback(), htons(peerPort_)), 0);
    ASSERT_EQ(ParseSipMessage(m), 0) << fixture;
  }

  // A call that came in and is answered from this session.
  void IncomingCall(const SipMessage& invite) {
    s_->localTag = Text("k3y9");
    s_->rtpPort = 16386;
    // The body starts one byte beyond headerLength, and the length shrinks by the same byte. With
    // 500 bytes received and a headerLength of 350, the body is the 149 bytes from offset 351.
    const char* body = invite.raw + invite.headerLength + 1;
    int length = invite.receivedLength - invite.headerLength - 1;
    std::memcpy(s_->sdpText, body, static_cast<size_t>(length));
    ASSERT_EQ(ParseSdp(&s_->sdp, s_->sdpText), 0);
  }

  std::string Compose(int code, const SipMessage& request) {
    int header = ComposeResponse(code, s_, &request);
    // ASSERT needs a function returning void, so the helper uses EXPECT and returns by itself on
    // failure.
    EXPECT_GT(header, 0);
    if (header < 0) return std::string();
    int kind = BodyKindFor(code, kSendResponse, s_, &request);
    int body = ComposeBody(s_, &request, kind, header, kSendBufferSize - header);
    EXPECT_GT(body, 0);
    // A failed body counts as zero, so that a negative value cannot shorten the header or wrap
    // when converted to size_t.
    return std::string(s_->sendBuffer, static_cast<size_t>(header + (body > 0 ? body : 0)));
  }

  SipMessage request_;
};

// Three Via lines in their order, both Record-Route URIs in one line, and a To
// line rebuilt with the session's tag.
TEST_F(ResponseTest, RingingAndOkAnswerAnInviteThroughTwoProxies) {
  Receive(&request_, "received_invite_three_via.sip");
  IncomingCall(request_);
  // Both answers are made from the same request and session, since ringing and answer must carry
  // the same To tag to belong to one dialog.
  EXPECT_EQ(Compose(180, request_), SipFixture("response_180_ringing.sip"));
  EXPECT_EQ(Compose(200, request_), SipFixture("response_200_answer.sip"));
}

TEST_F(ResponseTest, ToLineWithTagIsCopied) {
  Receive(&request_, "received_bye_no_session.sip");
  // A tag no expected line contains: the request's To already has one, and that one must win.
  s_->localTag = Text("zzzz");
  std::string ok = Compose(200, request_);
  EXPECT_EQ(LineStarting(ok, "To:"), "To: \"Alice\" <sip:alice@zolu.test>;tag=gone");
  EXPECT_EQ(LineStarting(ok, "Contact:"), "");
  EXPECT_EQ(LineStarting(ok, "Content-Length:"), "Content-Length: 0");
}

TEST_F(ResponseTest, OptionsAnswerListsWhatThePhoneTakes) {
  Receive(&request_, "received_options.sip");
  // The same code 200 gives a different message depending on the request: a BYE gets an empty body
  // and no Contact, OPTIONS gets both lists and a session description.
  std::string ok = Compose(200, request_);
  EXPECT_EQ(LineStarting(ok, "Allow:"), "Allow: INVITE,CANCEL,INFO,BYE,MESSAGE,ACK,OPTIONS");
  EXPECT_EQ(LineStarting(ok, "Accept:"), "Accept: application/sdp , text/plain");
  EXPECT_EQ(LineStarting(ok, "Content-Type:"), "Content-Type: application/sdp");
  EXPECT_EQ(LineStarting(ok, "Contact:"), "Contact: \"Alice\" <sip:alice@127.0.0.1>");
}

TEST_F(ResponseTest, OnlyProvisionalAndOkAreSessionResponses) {
  Receive(&request_, "received_bye_no_session.sip");
  for (int code : {100, 180, 183, 200}) EXPECT_GT(ComposeResponse(code, s_, &request_), 0) << code;
  // Other codes are refused with -1 here, including 486, which goes out through SendCanned
  // instead.
  for (int code : {0, 181, 202, 486}) EXPECT_EQ(ComposeResponse(code, s_, &request_), -1) << code;
}

TEST_F(ResponseTest, Canned481ToAByeWithoutSession) {
  Receive(&request_, "received_bye_no_session.sip");
  EXPECT_EQ(SendCanned(481, &request_, nullptr), 0);
  EXPECT_EQ(Received(), SipFixture("canned_481.sip"));
}

// Every status line of the table, exactly.
TEST_F(ResponseTest, CannedStatusLines) {
  Receive(&request_, "received_bye_no_session.sip");
  // Each prefix runs up to "Via:", which also proves that no other line stands between. Two codes
  // add a line there: 405 lists the methods and 415 the accepted type. The last case, 302, is not
  // in the table and falls back to 400.
  struct Case {
    int code;
    const char* first;
  } cases[] = {
      {200, "SIP/2.0 200 OK\r\nVia:"},
      {400, "SIP/2.0 400 Bad Request\r\nVia:"},
      {404, "SIP/2.0 404 Not found\r\nVia:"},
      {405, "SIP/2.0 405 Method not allowed\r\nAllow: INVITE,CANCEL,INFO,BYE,MESSAGE,ACK,OPTIONS\r\nVia:"},
      {406, "SIP/2.0 406 Not Acceptable\r\nVia:"},
      {415, "SIP/2.0 415 Unsupported Media Type\r\nAccept: application/sdp\r\nVia:"},
      {416, "SIP/2.0 416 Unsupported URI Scheme\r\nVia:"},
      {420, "SIP/2.0 420 Bad Extension\r\nVia:"},
      {505, "SIP/2.0 505 Version Not Supported\r\nVia:"},
      {480, "SIP/2.0 480 Temporarily not available\r\nVia:"},
      {481, "SIP/2.0 481 Call Leg/Transaction Does Not Exist\r\nVia:"},
      {486, "SIP/2.0 486 Busy Here\r\nVia:"},
      {487, "SIP/2.0 487 Request Terminated\r\nVia:"},
      {488, "SIP/2.0 488 Not Acceptable Here\r\nVia:"},
      {501, "SIP/2.0 501 Not Implemented\r\nVia:"},
      {603, "SIP/2.0 603 Decline\r\nVia:"},
      {302, "SIP/2.0 400 Bad Request\r\nVia:"},
  };
  for (const Case& k : cases) {
    SendCanned(k.code, &request_, nullptr);
    // Reads each answer before the next is sent, so that a result is matched with its own code.
    std::string got = Received();
    EXPECT_EQ(got.compare(0, std::strlen(k.first), k.first), 0) << k.code << ":\n" << got;
  }
}

// Canned answers to a request without To tag carry the session's tag only when
// a session is given.
TEST_F(ResponseTest, CannedToLineTakesTheSessionTag) {
  Receive(&request_, "received_invite_three_via.sip");
  s_->localTag = Text("k3y9");
  SendCanned(486, &request_, nullptr);
  EXPECT_EQ(LineStarting(Received(), "To:"), "To: <sip:alice@zolu.test>");
  SendCanned(486, &request_, s_);
  EXPECT_EQ(LineStarting(Received(), "To:"), "To: <sip:alice@zolu.test>;tag=k3y9");
  // The session is not in the kTxFinalRepeat state, so the answer is sent without being stored for
  // repeats.
  EXPECT_EQ(s_->sendLength, 0) << "a session without a repeated final answer keeps its buffer";
}

TEST_F(ResponseTest, CannedAckOfAFinalResponse) {
  Receive(&request_, "received_486.sip");
  // The session's dialog knows the callee's Contact from an earlier response.
  Receive(&s_->dialog, "received_486.sip");
  s_->localPort = 5062;
  // The ACK of a refusal belongs to the INVITE's own transaction, so it has to repeat that
  // request's URI and not use the Contact the dialog has learned.
  s_->requestUri = Text("sip:bob@zolu.test");
  EXPECT_EQ(SendCanned(kCannedAck, &request_, s_), 0);
  EXPECT_EQ(Received(), SipFixture("canned_ack.sip"));
}

TEST_F(ResponseTest, CannedAckWithoutSession) {
  Receive(&request_, "received_486.sip");
  // Without a session there is no local port to name in Via, so the engine's port is used. A value
  // other than the default 5060 makes it visible.
  engine.sipPort = 5064;
  SendCanned(kCannedAck, &request_, nullptr);
  std::string ack = Received();
  EXPECT_EQ(LineStarting(ack, "ACK "), "ACK sip:bob@zolu.test SIP/2.0");
  // The branch is computed from the Call-ID and CSeq of the received response, so the ACK gets the
  // INVITE's branch even though no session kept it.
  EXPECT_EQ(LineStarting(ack, "Via:"), "Via: SIP/2.0/UDP 127.0.0.1:5064;branch=z9hG4bK11e3ed6729;rport");
}

}  // namespace
}  // namespace zolu::test
