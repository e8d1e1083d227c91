/*
 * Takes one complete INVITE with an SDP body through the parser and samples the request line, the
 * common headers and the body. Sip joins the lines and adds a Content-Length that fits the body,
 * Parse loads and parses the text, and a report of whatever severity fails the test. The
 * expectations then read the slices, which point into the buffer of the message, so the Parsed
 * object has to outlive them.
 */
#include <gtest/gtest.h>

#include "sip_parse_support.h"

namespace zolu::test {
namespace {

TEST(SipParserSmoke, Invite) {
  std::string body = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
  Parsed p = Parse(Sip({"INVITE sip:bob@127.0.0.1:5062 SIP/2.0",
                        "Via: SIP/2.0/UDP 127.0.0.1:5061;branch=z9hG4bK-1;rport",
                        "Max-Forwards: 70",
                        "From: \"Alice A\" <sip:alice@127.0.0.1:5061>;tag=abc",
                        "To: <sip:bob@127.0.0.1:5062>",
                        "Call-ID: 12345@127.0.0.1",
                        "CSeq: 1 INVITE",
                        "Contact: <sip:alice@127.0.0.1:5061>;expires=60;q=0.5",
                        "Content-Type: application/sdp"},
                       body));
  for (auto& r : p.reports) ADD_FAILURE() << r.text;
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p->kind, kSipRequest);
  EXPECT_EQ(p->method, kInvite);
  EXPECT_EQ(Text(p->requestUri.whole), "sip:bob@127.0.0.1:5062");
  EXPECT_EQ(Text(p->requestUri.user), "bob");
  EXPECT_EQ(p->requestUri.port.value, 5062);
  EXPECT_EQ(Text(p->from.displayName), "Alice A");
  EXPECT_EQ(Text(p->from.tag), "abc");
  EXPECT_EQ(Text(p->callId), "12345@127.0.0.1");
  EXPECT_EQ(p->cseqNumber.value, 1);
  EXPECT_EQ(p->cseqMethod, kInvite);
  EXPECT_EQ(p->viaCount, 1);
  EXPECT_EQ(Text(p->via[0].branch), "z9hG4bK-1");
  EXPECT_EQ(p->contactCount, 1);
  EXPECT_FLOAT_EQ(p->contact[0].q.q, 0.5f);
  EXPECT_EQ(p->contentTypeCode, 5);
  EXPECT_EQ(p->contentLength.value, static_cast<int>(body.size()));
  // headerLength is the index of the last byte of the empty line, so the body starts one byte
  // later.
  EXPECT_EQ(std::string(p->raw + p->headerLength + 1, body.size()), body);
}

}  // namespace
}  // namespace zolu::test
