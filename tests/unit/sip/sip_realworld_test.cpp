// Messages as kamailio, baresip and sipp send them (tests/fixtures/sip).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sip_parse_support.h"
#include "support/sip_message_check.h"

namespace zolu::test {
namespace {

// Reads the fixture in binary mode, so its CR LF line ends reach the parser unchanged, and turns
// every report of the parser into a failure of the calling test. A function that returns a value
// cannot use ASSERT, so after a failure here the rest of the test still runs on whatever was
// parsed.
Parsed ParseFixture(const char* name) {
  std::ifstream in(std::string(ZOLU_FIXTURES) + "/sip/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened gives an empty text and no error of its own, so a misspelt
  // fixture name shows up here.
  EXPECT_FALSE(text.str().empty()) << name;
  Parsed p = Parse(text.str());
  for (const Report& r : p.reports) ADD_FAILURE() << name << ": " << r.text;
  EXPECT_EQ(p.result, 0) << name;
  EXPECT_EQ(SliceCheck(*p.message).Outside(*p.message), 0) << name;
  return p;
}

TEST(SipRealWorld, BaresipInvite) {
  Parsed p = ParseFixture("baresip_invite.sip");
  EXPECT_EQ(p->kind, kSipRequest);
  EXPECT_EQ(p->method, kInvite);
  EXPECT_EQ(Text(p->requestUri.whole), "sip:bob@127.0.0.1:5062");
  EXPECT_EQ(p->requestUri.port.value, 5062);
  // The count is asserted, not just expected, so that via[0] is read only when there is an entry.
  ASSERT_EQ(p->viaCount, 1);
  EXPECT_EQ(Text(p->via[0].host), "127.0.0.1");
  EXPECT_EQ(p->via[0].port.value, 5060);
  EXPECT_EQ(Text(p->via[0].branch), "z9hG4bK1c8cfa1b4a2ec6fd");
  // Comparing the whole mask also proves that no received or rport parameter was recorded.
  EXPECT_EQ(p->via[0].present, kViaBranch);
  ASSERT_EQ(p->contactCount, 1);
  EXPECT_EQ(Text(p->contact[0].uri.user), "alice-0x55d5b4b0");
  EXPECT_EQ(Text(p->contact[0].uri.whole), "sip:alice-0x55d5b4b0@127.0.0.1:5060;transport=udp");
  EXPECT_EQ(p->maxForwards.value, 70);
  EXPECT_EQ(Text(p->to.uri.whole), "sip:bob@127.0.0.1:5062");
  // The first INVITE of a call has no To tag, because the called side adds it in its answer. A
  // missing parameter reads as length 0.
  EXPECT_EQ(p->to.tag.length, 0);
  EXPECT_EQ(Text(p->from.displayName), "Alice Example");
  EXPECT_EQ(Text(p->from.uri.user), "alice");
  EXPECT_EQ(Text(p->from.tag), "a3f9b5f4d2c4e2d2");
  EXPECT_EQ(Text(p->callId), "6b3c2d61f0a4e3a1");
  EXPECT_EQ(p->cseqNumber.value, 20315);
  EXPECT_EQ(p->cseqMethod, kInvite);
  EXPECT_EQ(p->unknownCount, 3);  // Allow, Supported, User-Agent
  // An unknown header is kept as its whole line, name and colon included, without the line end.
  EXPECT_EQ(Text(p->unknown[2]), "User-Agent: baresip v1.0.0 (x86_64/linux)");
  EXPECT_EQ(p->contentTypeCode, 5);
  EXPECT_EQ(Text(p->contentSubtype), "sdp");
  // headerLength stops on the last line feed of the empty line, so the body begins one byte
  // further on.
  const char* body = p->raw + p->headerLength + 1;
  EXPECT_EQ(std::string(body, 5), "v=0\r\n");
  EXPECT_EQ(body[p->contentLength.value], '\0');  // the receiver's terminator ends the body
}

TEST(SipRealWorld, SippInvite) {
  Parsed p = ParseFixture("sipp_invite.sip");
  EXPECT_EQ(p->method, kInvite);
  EXPECT_EQ(Text(p->from.displayName), "sipp");
  EXPECT_EQ(Text(p->from.tag), "4711SIPpTag001");
  EXPECT_EQ(Text(p->to.displayName), "service");
  EXPECT_EQ(Text(p->to.uri.user), "service");
  EXPECT_EQ(Text(p->callId), "1-4711@127.0.0.1");
  ASSERT_EQ(p->contactCount, 1);
  EXPECT_EQ(Text(p->contact[0].uri.whole), "sip:sipp@127.0.0.1:5061");
  EXPECT_EQ(p->contact[0].uri.port.value, 5061);
  EXPECT_EQ(p->contentLength.value, 129);
  ASSERT_EQ(p->unknownCount, 1);
  EXPECT_EQ(Text(p->unknown[0]), "Subject: Performance Test");
}

TEST(SipRealWorld, Kamailio401ToRegister) {
  Parsed p = ParseFixture("kamailio_401_register.sip");
  EXPECT_EQ(p->kind, kSipResponse);
  EXPECT_EQ(p->statusCode.value, 401);
  EXPECT_EQ(Text(p->reason), "Unauthorized");
  EXPECT_EQ(p->cseqMethod, kRegister);
  const ViaEntry& v = p->via[0];
  EXPECT_EQ(Text(v.host), "192.168.1.20");
  EXPECT_EQ(v.rport.value, 61234);
  EXPECT_EQ(Text(v.received), "203.0.113.7");
  EXPECT_EQ(v.present, kViaBranch | kViaReceived | kViaRport);
  EXPECT_EQ(Text(p->to.tag), "b27e1a1d33761e85846fc98f5f3a7e58.0a0b");
  const DigestFields& d = p->wwwAuthenticate;
  EXPECT_EQ(Text(d.realm), "127.0.0.1");
  EXPECT_EQ(Text(d.nonce), "X+oMV1/qC8aFpc0Vf6KyQYvHZpL8s6U5");
  EXPECT_EQ(Text(d.qop), "auth");
  EXPECT_EQ(Text(d.algorithm), "MD5");
  // The value 0 alone does not prove that the header had a stale parameter; kDigestStale in the
  // mask below does.
  EXPECT_EQ(d.stale, 0);
  EXPECT_EQ(d.present, kDigestRealm | kDigestNonce | kDigestQop | kDigestAlgorithm | kDigestStale);
  EXPECT_EQ(p->contentLength.value, 0);
}

TEST(SipRealWorld, Kamailio200WithRouteSetAndContacts) {
  Parsed p = ParseFixture("kamailio_200_invite.sip");
  EXPECT_EQ(p->statusCode.value, 200);
  EXPECT_EQ(Text(p->reason), "OK");
  // The entries are checked by index because their order decides the path of later requests in the
  // dialog.
  ASSERT_EQ(p->recordRouteCount, 3);
  EXPECT_EQ(Text(p->recordRoute[0].uri.whole), "sip:127.0.0.1;lr=on;ftag=a3f9b5f4");
  EXPECT_EQ(Text(p->recordRoute[1].uri.host), "127.0.0.2");
  EXPECT_EQ(p->recordRoute[1].uri.port.value, 5070);
  EXPECT_EQ(Text(p->recordRoute[2].displayName), "edge");
  EXPECT_EQ(p->recordRoute[2].uri.host.value, 0x0100000a);
  ASSERT_EQ(p->contactCount, 2);
  EXPECT_EQ(Text(p->contact[0].displayName), "Bob");
  EXPECT_EQ(p->contact[0].expires.value, 3600);
  // 0.7 has no exact binary form, so q is compared with a tolerance of a few units in the last
  // place.
  EXPECT_FLOAT_EQ(p->contact[0].q.q, 0.7f);
  EXPECT_EQ(Text(p->contact[1].uri.host), "10.0.0.9");
  EXPECT_FLOAT_EQ(p->contact[1].q.q, 1.0f);
  EXPECT_EQ(Text(p->to.tag), "8321234356");
  EXPECT_EQ(p->cseqNumber.value, 102);
}

TEST(SipRealWorld, BaresipMessage) {
  Parsed p = ParseFixture("baresip_message.sip");
  EXPECT_EQ(p->method, kMessage);
  EXPECT_EQ(p->contentTypeCode, 1);
  EXPECT_EQ(Text(p->contentSubtype), "plain");
  // The text is cut by contentLength, not by a terminator, so a length other than the 11 bytes of
  // the greeting fails the comparison.
  EXPECT_EQ(std::string(p->raw + p->headerLength + 1, static_cast<size_t>(p->contentLength.value)), "Hello, Bob!");
}

TEST(SipRealWorld, Proxy407ToInvite) {
  Parsed p = ParseFixture("proxy_407_invite.sip");
  EXPECT_EQ(p->statusCode.value, 407);
  EXPECT_EQ(Text(p->reason), "Proxy Authentication Required");
  const DigestFields& d = p->proxyAuthenticate;
  EXPECT_EQ(Text(d.realm), "proxy.local");
  EXPECT_EQ(Text(d.domain), "sip:proxy.local");
  EXPECT_EQ(Text(d.opaque), "0a1b2c");
  // The offered list stays one text; the comma inside the quotes does not split it, and choosing a
  // value is left to whoever answers the challenge.
  EXPECT_EQ(Text(d.qop), "auth,auth-int");
  // stale tells the client that its nonce was too old, not that the password was wrong.
  EXPECT_EQ(d.stale, 1);
  EXPECT_EQ(p->via[0].rport.value, 5060);
}

TEST(SipRealWorld, RegisterWithCredentials) {
  Parsed p = ParseFixture("register_with_auth.sip");
  EXPECT_EQ(p->method, kRegister);
  EXPECT_EQ(Text(p->requestUri.host), "127.0.0.1");
  // A REGISTER addresses the domain, so its Request-URI has no user part.
  EXPECT_EQ(p->requestUri.user.length, 0);
  EXPECT_EQ(p->expires.value, 3600);
  EXPECT_EQ(p->contact[0].expires.value, 3600);
  const DigestFields& d = p->authorization;
  EXPECT_EQ(Text(d.username), "alice");
  EXPECT_EQ(Text(d.uri), "sip:127.0.0.1");
  EXPECT_EQ(Text(d.response), "6629fae49393a05397450978507c4ef1");
  // nc stays text with its leading zeros, since the digest is computed over the eight digits as
  // written.
  EXPECT_EQ(Text(d.nc), "00000001");
  EXPECT_EQ(Text(d.qop), "auth");
  EXPECT_EQ(d.present, kDigestUsername | kDigestRealm | kDigestNonce | kDigestUri | kDigestResponse |
                           kDigestAlgorithm | kDigestCnonce | kDigestQop | kDigestNc);
}

}  // namespace
}  // namespace zolu::test
