/*
 * Checks, table by table, what becomes of the text a user dials. One test covers clean-up, where a
 * result above zero is the length of the cleaned text and a negative one a refusal. Another tells
 * phone numbers from addresses, and the last turns a target into the peer's address, port and user
 * inside a session.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/call_session.h"
#include "sip/call_control.h"

namespace zolu {
namespace {

TEST(DialText, Normalisation) {
  struct Case {
    const char* text;
    int result;
    const char* normal;
  } cases[] = {
      {"", -4, nullptr},
      {"12", -4, nullptr},
      {"123", 3, "123"},
      {"  123\t", 3, "123"},
      {"12 3", -3, nullptr},
      {"a\x01" "bc", -1, nullptr},
      {"abc{", -1, nullptr},
      {"a<bc", -2, nullptr},
      {"sip:bob@example.org", 19, "sip:bob@example.org"},
      {"bob@", -6, nullptr},
      {"bob.", -5, nullptr},
      {"bob_", -7, nullptr},
      {"bob:", -6, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[64] = {};
    int r = NormaliseDialText(c.text, buffer, sizeof buffer);
    EXPECT_EQ(r, c.result) << "text \"" << c.text << "\"";
    // Refused texts have no expected output, so the buffer is compared only on success: "  123\t"
    // loses its outer blanks and gives 3, while the inner blank of "12 3" gives -3.
    if (c.normal) {
      EXPECT_STREQ(buffer, c.normal) << c.text;
    }
  }
}

TEST(DialText, PhoneNumberTest) {
  struct Case {
    const char* text;
    int number;
  } cases[] = {
      {"12345", 1},       {"+371 (2) 123", 1}, {"alice.smith", 1}, {"host.example.org", 0},
      {"bob@host", 0},    {"bob;x", 0},        {"10.0.0.1", 0},    {"(a@b)", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPhoneNumber(c.text, static_cast<int>(std::strlen(c.text))), c.number) << c.text;
}

TEST(DialText, ResolveTargetReadsHostPortAndUser) {
  static CallSession s;
  struct Case {
    const char* uri;
    int result;
    uint32_t ip;  // host order
    int port;
  } cases[] = {
      {"sip:bob@127.0.0.1", 0, 0x7F000001, 5060},
      {"127.0.0.2:5070", 0, 0x7F000002, 5070},
      {"SIP:127.0.0.3:0x13c4", -1, 0, 0},  // the port must start with 1-9
      {"sip:127.0.0.1:0", -1, 0, 0},
      {"sip:127.0.0.1:x", -1, 0, 0},
      {"sip:@", -1, 0, 0},
  };
  for (const Case& c : cases) {
    // All cases share one session, so it is zeroed each time; an address or port left by the case
    // before could otherwise pass as a fresh result.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    int r = ResolveTarget(c.uri, &s);
    EXPECT_EQ(r, c.result) << c.uri;
    if (r == 0) {
      // peerIp is in network byte order and needs ntohl; peerSipPort is compared as it is, 5060
      // when the target names no port.
      EXPECT_EQ(ntohl(s.peerIp), c.ip) << c.uri;
      EXPECT_EQ(s.peerSipPort, c.port) << c.uri;
    }
  }
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  ASSERT_EQ(ResolveTarget("sip:bob@127.0.0.1", &s), 0);
  EXPECT_EQ(std::string(s.dialog.requestUri.user.text, s.dialog.requestUri.user.length), "bob");
  EXPECT_EQ(std::string(s.peerHost.text, s.peerHost.length), "127.0.0.1");
  std::string longName(130, 'h');
  EXPECT_EQ(ResolveTarget(longName.c_str(), &s), -1);
}

}  // namespace
}  // namespace zolu
