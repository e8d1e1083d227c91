// Requests composed into a session's buffer: byte-exact messages and the rules
// behind single lines.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "composer_test_support.h"
#include "sip/compose_lines.h"
#include "sip/digest.h"

namespace zolu::test {
namespace {

// Writes eight characters and their terminator, hence the minimum of 9, and returns the length
// without the terminator. A constant cnonce makes the digest responses predictable, so whole
// messages can be compared byte for byte.
int FixedCnonce(char* out, int capacity) {
  if (capacity < 9) return -1;
  std::memcpy(out, "0a4f113b", 9);
  return 8;
}

// Tests set up a session with Register() or by hand, let Compose() write the message into the
// session's buffer and compare the result with a fixture or with single lines. Every Compose()
// overwrites the buffer, so a message must be checked or copied before the next one. The cnonce
// source is set outside the session, so TearDown takes it back before other tests run.
class RequestTest : public ComposerFixture {
 protected:
  void SetUp() override {
    ComposerFixture::SetUp();
    UseDefaultCodecs();
    SetCnonceSource(FixedCnonce);
  }
  void TearDown() override {
    SetCnonceSource(nullptr);
    ComposerFixture::TearDown();
  }

  // Fixes each input the REGISTER fixtures depend on, including Call-ID and counter. Calling it
  // again puts the counter back to 41, so a second message in the same test does not depend on the
  // first.
  void Register() {
    s_->outgoing = 1;
    s_->state = kRegister;
    s_->localUri = Text("sip:alice@zolu.test");
    s_->requestUri = Text("sip:zolu.test");
    s_->dialog.callId = Tok("Rg7Hk2Lm9Q");
    engine.cseq = 41;
    engine.registrationFlags = kRegFirstLogin;
  }

  // Header part and body part as SendSessionMessage puts them together.
  int Compose(int method, int withCredentials = 0, const SipMessage* challenge = nullptr) {
    int header = ComposeRequest(method, withCredentials, s_, challenge);
    // Refusals (-1 or -2) are returned as they are, and sendLength keeps its old value.
    if (header < 0) return header;
    int kind = BodyKindFor(method, kSendRequest, s_, nullptr);
    // The body part is written right behind the header part and may use what is left of the
    // buffer.
    int body = ComposeBody(s_, nullptr, kind, header, kSendBufferSize - header);
    if (body < 0) return body;
    s_->sendLength = header + body;
    return s_->sendLength;
  }
};

// A dialog whose callee named its Contact and whose proxies recorded two routes.
void RemoteTargetAndRoutes(SipMessage& d, const char* firstRoute, const char* secondRoute) {
  d.contact[0].uri.whole = Tok("sip:bob@127.0.0.1:5070");
  d.contactCount = 1;
  d.recordRoute[0].uri.whole = Tok(firstRoute);
  d.recordRoute[1].uri.whole = Tok(secondRoute);
  d.recordRouteCount = 2;
}

// A 407 fills the proxy challenge, any other status the WWW one. The bits in present tell the
// composer which fields came with the challenge, so each field set here also sets its bit. A null
// qop leaves out both text and bit.
SipMessage MakeChallenge(int status, const char* nonce, const char* qop, bool withOpaque) {
  SipMessage m{};
  m.kind = kSipResponse;
  m.statusCode.value = status;
  DigestFields& d = status == 407 ? m.proxyAuthenticate : m.wwwAuthenticate;
  d.realm = Tok("zolu.test");
  d.nonce = Tok(nonce);
  d.present = kDigestRealm | kDigestNonce;
  if (qop) {
    d.qop = Tok(qop);
    d.present |= kDigestQop;
  }
  if (withOpaque) {
    d.opaque = Tok("op42");
    d.algorithm = Tok("MD5");
    d.present |= kDigestOpaque | kDigestAlgorithm;
  }
  return m;
}

TEST_F(RequestTest, OutgoingInviteWithSdpOffer) {
  OutgoingInvite();
  ASSERT_GT(Compose(kInvite), 0);
  EXPECT_EQ(Sent(), SipFixture("invite_outgoing.sip"));
  EXPECT_EQ(engine.cseq, 41u);
  // The dialog remembers the INVITE's number, which a later CANCEL or ACK has to repeat.
  EXPECT_EQ(s_->dialog.cseqNumber.value, 41);
}

TEST_F(RequestTest, RegisterPlainAndLoggingOut) {
  Register();
  ASSERT_GT(Compose(kRegister), 0);
  EXPECT_EQ(Sent(), SipFixture("register_plain.sip"));

  Register();
  // Set after Register(), which would otherwise put the first-login flag back.
  engine.registrationFlags = kRegLoggingOut;
  ASSERT_GT(Compose(kRegister), 0);
  EXPECT_EQ(Sent(), SipFixture("register_logout.sip"));
}

// A 401 offering qop is answered with the phone's own cnonce and nonce count.
TEST_F(RequestTest, RegisterAnswersA401WithQop) {
  Register();
  // Overrides the 41 from Register(), since the fixture's CSeq line follows from this counter.
  engine.cseq = 42;
  SipMessage challenge = MakeChallenge(401, "5f2c8a1e", "auth", true);
  ASSERT_GT(Compose(kRegister, 1, &challenge), 0);
  EXPECT_EQ(Sent(), SipFixture("register_401_qop.sip"));
}

TEST_F(RequestTest, RegisterAnswersA407WithoutQop) {
  Register();
  engine.cseq = 42;
  // Without qop the digest is the older form, MD5 over the hashed credentials, the nonce and the
  // hashed method and URI, with no nonce count or cnonce in it.
  SipMessage challenge = MakeChallenge(407, "77aa33bb", nullptr, false);
  ASSERT_GT(Compose(kRegister, 1, &challenge), 0);
  EXPECT_EQ(Sent(), SipFixture("register_407.sip"));
}

// The same nonce answered twice counts on.
TEST_F(RequestTest, NonceCountGrowsWithEachAnswer) {
  Register();
  SipMessage challenge = MakeChallenge(401, "c0ffee01", "auth,auth-int", false);
  ASSERT_GT(Compose(kRegister, 1, &challenge), 0);
  // Of the two values offered the phone takes auth. The count is eight hexadecimal digits and has
  // to grow for a repeated nonce, because a server may treat a repeated count as a replay.
  EXPECT_NE(Sent().find("qop=auth, nc=00000001, cnonce=\"0a4f113b\"\r\n"), std::string::npos) << Sent();
  ASSERT_GT(Compose(kRegister, 1, &challenge), 0);
  EXPECT_NE(Sent().find("qop=auth, nc=00000002, cnonce=\"0a4f113b\"\r\n"), std::string::npos) << Sent();
}

TEST_F(RequestTest, MessageWithPatchedContentLength) {
  s_->outgoing = 1;
  s_->localPort = 5062;
  s_->localUri = Text("sip:alice@zolu.test");
  s_->localTag = Text("m9n8");
  s_->requestUri = Text("sip:bob@zolu.test");
  s_->dialog.callId = Tok("Ms4Tt7Uu1V");
  s_->messageText = Text("Hello Bob, this message is 40 chars long");
  s_->encodingMarker = 1;
  engine.cseq = 42;
  ASSERT_GT(Compose(kMessage), 0);
  EXPECT_EQ(Sent(), SipFixture("message_text.sip"));
  // The number stands left-aligned in a field of ten characters, here two digits and eight spaces.
  // A fixed width lets the length be filled in after the body without moving any bytes.
  EXPECT_EQ(LineStarting(Sent(), "Content-Length:"), "Content-Length: 40        ");
}

// auth-int covers the body actually sent (hashlib computed the expected value).
TEST_F(RequestTest, AuthIntCoversTheMessageBody) {
  s_->outgoing = 1;
  s_->localUri = Text("sip:alice@zolu.test");
  s_->requestUri = Text("sip:bob@zolu.test");
  s_->dialog.callId = Tok("Ms4Tt7Uu1V");
  s_->messageText = Text("Hello Bob, this message is 40 chars long");
  // With auth-int the hash over method and URI also takes in the MD5 of the body. Changing the
  // text, URI, nonce, cnonce or credentials in this test therefore calls for a newly computed
  // response value.
  SipMessage challenge = MakeChallenge(407, "9e8d7c6b", "auth-int", false);
  ASSERT_GT(Compose(kMessage, 1, &challenge), 0);
  EXPECT_EQ(LineStarting(Sent(), "Proxy-Authorization:"),
            "Proxy-Authorization: Digest username=\"alice\", realm=\"zolu.test\", nonce=\"9e8d7c6b\", "
            "uri=\"sip:bob@zolu.test\", response=\"6cb82dd4647747eaa0841605cc0f4b92\", qop=auth-int, "
            "nc=00000001, cnonce=\"0a4f113b\"");
}

TEST_F(RequestTest, TextBodyIsCutToTheBuffer) {
  static char longText[6000];
  // The last byte of the static array stays zero, so the text is 5999 characters long and properly
  // terminated.
  std::memset(longText, 'x', sizeof longText - 1);
  s_->outgoing = 1;
  s_->localUri = Text("sip:alice@zolu.test");
  s_->requestUri = Text("sip:bob@zolu.test");
  s_->dialog.callId = Tok("Ms4Tt7Uu1V");
  s_->messageText = Text(longText);
  // The two composers are called directly because the expected cut depends on the header's length.
  int header = ComposeRequest(kMessage, 0, s_, nullptr);
  ASSERT_GT(header, 0);
  int body = ComposeBody(s_, nullptr, kBodyText, header, kSendBufferSize - header);
  ASSERT_GT(body, 0);
  // Header and body together always come to 5111 bytes. With a header of 400, the text is cut to
  // 4655, the body part is 4711, and 400 + 4711 = 5111.
  int text = 5112 - header - 57;
  EXPECT_EQ(body, 56 + text);
  EXPECT_EQ(LineStarting(std::string(s_->sendBuffer, header + body), "Content-Length:"),
            "Content-Length: " + std::to_string(text) + std::string(10 - std::to_string(text).size(), ' '));
}

TEST_F(RequestTest, EmptyDisplayNameAndNoUserPart) {
  OutgoingInvite();
  // An empty name drops the quotes as well but leaves both spaces around it, hence the double
  // space in the expected lines.
  appConfig.fromname[0] = 0;
  // 5060 is the default SIP port and is left out of Contact and Via; other tests use 5062, which
  // does appear.
  s_->localPort = 5060;
  ASSERT_GT(Compose(kInvite), 0);
  EXPECT_EQ(LineStarting(Sent(), "From:"), "From:  <sip:alice@zolu.test>;tag=a1b2");
  EXPECT_EQ(LineStarting(Sent(), "Contact:"), "Contact:  <sip:alice@127.0.0.1>");
  EXPECT_EQ(LineStarting(Sent(), "Via:"), "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK11e3ed6729;rport");

  // Without a user part the "@" has to go too. The From line is not affected, as it comes from the
  // local URI.
  appConfig.loginname[0] = 0;
  ASSERT_GT(Compose(kInvite), 0);
  EXPECT_EQ(LineStarting(Sent(), "Contact:"), "Contact:  <sip:127.0.0.1>");

  // A phone number takes precedence over the login name as the user part, even though both are
  // set.
  std::strcpy(appConfig.phoneNr, "3712000");
  std::strcpy(appConfig.loginname, "alice");
  ASSERT_GT(Compose(kInvite), 0);
  EXPECT_EQ(LineStarting(Sent(), "Contact:"), "Contact:  <sip:3712000@127.0.0.1>");
}

// A screen name is one quoted string in every header that carries it, so a comma,
// a quote or a Baltic letter cannot split the header for a strict parser.
TEST_F(RequestTest, DisplayNamesAreQuotedAndEscaped) {
  // Quotes and backslashes inside the name get a backslash, while UTF-8 bytes pass unchanged. An
  // unquoted comma would read as the start of a second Contact value.
  const struct {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"Alice", "\"Alice\""},
      {"Smith, John", "\"Smith, John\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"J\xC4\x81nis B\xC4\x93rzi\xC5\x86\xC5\xA1", "\"J\xC4\x81nis B\xC4\x93rzi\xC5\x86\xC5\xA1\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::strcpy(appConfig.fromname, c.name);
    OutgoingInvite();
    ASSERT_GT(Compose(kInvite), 0);
    EXPECT_EQ(LineStarting(Sent(), "From:"), std::string("From: ") + c.quoted + " <sip:alice@zolu.test>;tag=a1b2");
    EXPECT_EQ(LineStarting(Sent(), "Contact:"), std::string("Contact: ") + c.quoted + " <sip:alice@127.0.0.1:5062>");
    // Empties the INVITE's dialog so that none of it enters the REGISTER, whose To line names the
    // phone's own address and so carries the display name as well.
    s_->dialog = SipMessage{};
    ASSERT_GT(Compose(kRegister), 0);
    EXPECT_EQ(LineStarting(Sent(), "To:"), std::string("To: ") + c.quoted + " <sip:alice@zolu.test>");
  }
}

// CANCEL and ACK reuse the INVITE's number; the next request takes a new one.
TEST_F(RequestTest, CancelAndAckReuseTheInviteCSeq) {
  OutgoingInvite();
  ASSERT_GT(Compose(kInvite), 0);
  // SIP matches a CANCEL or ACK to its INVITE by this number, so the engine's counter has to stay
  // at 41 until the BYE takes 42.
  ASSERT_GT(Compose(kCancel), 0);
  EXPECT_EQ(LineStarting(Sent(), "CSeq:"), "CSeq: 41 CANCEL");
  EXPECT_EQ(LineStarting(Sent(), "CANCEL "), "CANCEL sip:bob@zolu.test SIP/2.0");
  ASSERT_GT(Compose(kAck), 0);
  EXPECT_EQ(LineStarting(Sent(), "CSeq:"), "CSeq: 41 ACK");
  ASSERT_GT(Compose(kBye), 0);
  EXPECT_EQ(LineStarting(Sent(), "CSeq:"), "CSeq: 42 BYE");
  EXPECT_EQ(engine.cseq, 42u);
}

// Once the callee answered: requests go to its Contact, carry its To line and
// the route set from this phone outwards; CANCEL keeps to the INVITE's URI.
TEST_F(RequestTest, OutgoingDialogRequests) {
  OutgoingInvite();
  static const char kToLine[] = "To: \"Bob\" <sip:bob@zolu.test>;tag=77x";
  SipMessage& d = s_->dialog;
  d.to.line = Tok(kToLine);
  d.to.tag = Tok("77x");
  d.to.uri.whole = Tok("sip:bob@zolu.test");
  // Each proxy puts itself in front, so the proxy nearest the callee comes first in the list. The
  // caller has to reverse it: p2, p1 received becomes p1, p2 in the Route line.
  RemoteTargetAndRoutes(d, "sip:p2.zolu.test;lr", "sip:p1.zolu.test;lr");

  ASSERT_GT(Compose(kBye), 0);
  std::string bye = Sent();
  EXPECT_EQ(LineStarting(bye, "BYE "), "BYE sip:bob@127.0.0.1:5070 SIP/2.0");
  EXPECT_EQ(LineStarting(bye, "To:"), kToLine);
  EXPECT_EQ(LineStarting(bye, "Route:"), "Route: <sip:p1.zolu.test;lr>,<sip:p2.zolu.test;lr>");
  EXPECT_EQ(LineStarting(bye, "Contact:"), "");

  // A CANCEL has to match the INVITE as it was sent, before the callee answered. So it goes to the
  // original URI, with no tag in To and no Route line, although the dialog now holds all of these.
  ASSERT_GT(Compose(kCancel), 0);
  std::string cancel = Sent();
  EXPECT_EQ(LineStarting(cancel, "CANCEL "), "CANCEL sip:bob@zolu.test SIP/2.0");
  EXPECT_EQ(LineStarting(cancel, "To:"), "To: <sip:bob@zolu.test>");
  EXPECT_EQ(LineStarting(cancel, "Route:"), "");
}

// In a call that came in, From and To swap and the route set keeps its order.
TEST_F(RequestTest, IncomingDialogBye) {
  // The session is not marked outgoing, and that decides the direction: our From is built from the
  // received To URI and the local tag, our To from the received From URI and its tag.
  SipMessage& d = s_->dialog;
  d.callId = Tok("in-call-1@127.0.0.5");
  d.from.uri.whole = Tok("sip:bob@zolu.test");
  d.from.tag = Tok("bobtag");
  d.to.uri.whole = Tok("sip:alice@zolu.test");
  RemoteTargetAndRoutes(d, "sip:p1.zolu.test;lr", "sip:p2.zolu.test;lr");
  s_->localTag = Text("k3y9");
  // The counter is raised before use, so 7 gives "CSeq: 8".
  engine.cseq = 7;
  ASSERT_GT(Compose(kBye), 0);
  std::string expected =
      "BYE sip:bob@127.0.0.1:5070 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bK044424928;rport\r\n"
      "CSeq: 8 BYE\r\n"
      "From: <sip:alice@zolu.test>;tag=k3y9\r\n"
      "To: <sip:bob@zolu.test>;tag=bobtag\r\n"
      "Call-ID: in-call-1@127.0.0.5\r\n"
      "User-Agent: Zolu-SIP-phone/0.602b\r\n"
      "Max-Forwards: 10\r\n"
      "Route: <sip:p1.zolu.test;lr>,<sip:p2.zolu.test;lr>\r\n"
      "Content-Length: 0\r\n\r\n";
  EXPECT_EQ(Sent(), expected);
}

// Credentials that cannot be sent leave the session and the counter alone.
TEST_F(RequestTest, RefusedCredentialsChangeNothing) {
  Register();
  // A marker that any write by the composer would destroy; it is checked after all the refusals.
  std::strcpy(s_->sendBuffer, "previous request");
  SipMessage challenge = MakeChallenge(401, "n1", nullptr, false);
  // The result -1 means that credentials cannot be built at all: no challenge message, no login or
  // no password. The challenges further down, which are there but cannot be answered, give -2.
  struct Case {
    const char* login;
    const char* password;
    SipMessage* message;
    int result;
  } cases[] = {
      {"alice", "s3cret", nullptr, -1},
      {"", "s3cret", &challenge, -1},
      {"alice", "", &challenge, -1},
  };
  for (const Case& k : cases) {
    std::strcpy(appConfig.loginname, k.login);
    std::strcpy(appConfig.pwd, k.password);
    EXPECT_EQ(ComposeRequest(kRegister, 1, s_, k.message), k.result);
  }
  std::strcpy(appConfig.loginname, "alice");
  std::strcpy(appConfig.pwd, "s3cret");
  SipMessage noRealm = challenge;
  // Clears just the bit and leaves the realm text in place, which shows that the bits decide
  // whether a field counts as present.
  noRealm.wwwAuthenticate.present &= ~kDigestRealm;
  EXPECT_EQ(ComposeRequest(kRegister, 1, s_, &noRealm), -2);
  // A value that would carry a line end into our Authorization line: the
  // challenger would write a header of its choosing into our request.
  for (const char* bad : {"op\r42", "op\n42", "op\r\nX-Evil: 1"}) {
    SCOPED_TRACE(bad);
    // Opaque, nonce, realm and algorithm are all copied from the challenge into the request, so
    // each is tried in turn. A lone CR and a lone LF must be refused as well as the pair.
    SipMessage broken = MakeChallenge(401, "n3", nullptr, true);
    broken.wwwAuthenticate.opaque = Tok(bad);
    EXPECT_EQ(ComposeRequest(kRegister, 1, s_, &broken), -2);
    broken = MakeChallenge(401, bad, nullptr, false);
    EXPECT_EQ(ComposeRequest(kRegister, 1, s_, &broken), -2);
    broken = MakeChallenge(401, "n3", nullptr, false);
    broken.wwwAuthenticate.realm = Tok(bad);
    EXPECT_EQ(ComposeRequest(kRegister, 1, s_, &broken), -2);
    broken = MakeChallenge(401, "n3", nullptr, true);
    broken.wwwAuthenticate.algorithm = Tok(bad);
    EXPECT_EQ(ComposeRequest(kRegister, 1, s_, &broken), -2);
  }
  SipMessage sha = MakeChallenge(401, "n2", nullptr, true);
  // MD5 is the algorithm used in the accepted challenges; answering another one with an MD5
  // response would be a wrong answer, so it is refused.
  sha.wwwAuthenticate.algorithm = Tok("SHA-256");
  EXPECT_EQ(ComposeRequest(kRegister, 1, s_, &sha), -2);
  // Every check has to come before the first byte is written and before the counter moves,
  // otherwise a refused attempt would spoil the stored request and skip a CSeq number.
  EXPECT_STREQ(s_->sendBuffer, "previous request");
  EXPECT_EQ(engine.cseq, 41u);
}

TEST_F(RequestTest, GeneratesACallIdWhenThereIsNone) {
  OutgoingInvite();
  s_->dialog.callId = SipToken{};
  ASSERT_GT(Compose(kInvite), 0);
  // The new ID is stored in the dialog and not just written to the buffer, so that later requests
  // of the call can repeat it.
  ASSERT_EQ(s_->dialog.callId.length, 10);
  EXPECT_EQ(LineStarting(Sent(), "Call-ID:"), "Call-ID: " + std::string(s_->dialog.callId.text, 10));
}

}  // namespace
}  // namespace zolu::test

namespace zolu {
namespace {

// The branch names the transaction: equal for a request and its CANCEL, new for
// the next request and for the ACK of a 2xx.
TEST(ViaBranch, FollowsTheTransaction) {
  // Runs PutBranch on a buffer of its own, so the result depends on nothing but the three
  // arguments. Each inequality below changes one of them.
  auto branch = [](const char* callId, uint32_t cseq, bool ackOfSuccess) {
    char buffer[128];
    LineWriter w(buffer, sizeof buffer);
    SipToken id{};
    id.text = callId;
    id.length = static_cast<int>(std::strlen(callId));
    PutBranch(w, id, cseq, ackOfSuccess);
    return std::string(buffer, static_cast<size_t>(w.length));
  };
  // The 15 characters are ";branch=" (8) and the prefix "z9hG4bK" (7), with which RFC 3261 marks a
  // branch as unique to its transaction.
  EXPECT_EQ(branch("abc", 7, false).compare(0, 15, ";branch=z9hG4bK"), 0);
  EXPECT_EQ(branch("abc", 7, false), branch("abc", 7, false));
  EXPECT_NE(branch("abc", 7, false), branch("abc", 8, false));
  EXPECT_NE(branch("abc", 7, false), branch("abd", 7, false));
  EXPECT_NE(branch("abc", 7, false), branch("abc", 7, true));
}

}  // namespace
}  // namespace zolu
