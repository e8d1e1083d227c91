// A Content-Length larger than the body that arrived: the length the handlers read
// by is cut to what is there, so nothing reads past the datagram.
#include <gtest/gtest.h>

#include <string>

#include "sip_parse_support.h"

namespace zolu::test {
namespace {

std::string Message(int declared, const std::string& body) {
  return "MESSAGE sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK-c\r\n"
         "From: <sip:alice@127.0.0.1:5070>;tag=a\r\nTo: <sip:bob@127.0.0.1>\r\nCall-ID: cut@127.0.0.1\r\n"
         "CSeq: 1 MESSAGE\r\nContact: <sip:alice@127.0.0.1:5070>\r\nContent-Type: text/plain\r\n"
         "Content-Length: " + std::to_string(declared) + "\r\n\r\n" + body;
}

TEST(SipParserContentLength, DeclaredBeyondTheBodyIsCutToWhatArrived) {
  struct Case {
    int declared;
    std::string body;
    int kept;
  } cases[] = {{4096, std::string(300, 'x'), 300}, {6, "Hello", 5}, {1, "", 0}, {5, "Hello", 5}};
  for (const Case& c : cases) {
    Parsed p = Parse(Message(c.declared, c.body));
    EXPECT_EQ(p->contentLength.value, c.kept) << c.declared;
    EXPECT_EQ(p->method, kMessage);
    EXPECT_EQ(p.Reported("Error invalid content len"), c.declared != c.kept) << c.declared;
  }
}

TEST(SipParserContentLength, DatagramCutAtTheReceiveLimitKeepsItsFirstPart) {
  // What the receive thread holds of a 4400-byte request: its first 4087 bytes.
  std::string whole = Message(4096, std::string(4096, 'y'));
  Parsed p = Parse(std::string_view(whole).substr(0, 4087));
  int bodyStart = p->headerLength + 1;
  EXPECT_EQ(p->contentLength.value, 4087 - bodyStart);
  EXPECT_EQ(std::string(p->raw + bodyStart, static_cast<size_t>(p->contentLength.value)),
            std::string(static_cast<size_t>(p->contentLength.value), 'y'));
}

}  // namespace
}  // namespace zolu::test
