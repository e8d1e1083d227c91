#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/phone_engine.h"

namespace zolu {
namespace {

uint32_t Quad(const char* text) { return ParseDottedQuad(static_cast<int>(strlen(text)), text); }

TEST(Address, DottedQuad) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"1.2.3.4", 0x01020304u},               // 7 characters, the shortest
      {"255.255.255.255", 0xFFFFFFFFu},       // 15 characters, the longest
      {"192.168.001.010", 0xC0A8010Au},       // leading zeros are digits
      {"10.0.0.1.", 0x0A000001u},             // a dot after the fourth group, then nothing
      {"10.0.0.1.lan", 0x0A000001u},          // anything after that dot is ignored
      {"10.0.0.1.example", 0},                // but the whole text counts: 16 characters
      {"127.0.0.1.2", 0x7F000001u},
      {"256.1.1.1", 0},
      {"1.2.3.256", 0},
      {"1.2.3", 0},
      {"1.2.3.", 0},
      {"1..2.3.4", 0},
      {"1.2.3.4x", 0},                        // text after the fourth group needs a dot
      {"1.2.3.4:5060", 0},
      {"1234.1.1.1", 0},                      // four digits in a group
      {"a.b.c.d.e.f", 0},
      {"1.2.3.4.5678901234", 0},              // 18 characters
      {"example.org", 0},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(Quad(text), expected) << text;
  // The length is the caller's: the text beyond it is never read.
  EXPECT_EQ(ParseDottedQuad(7, "1.2.3.4999"), 0x01020304u);
  EXPECT_EQ(ParseDottedQuad(6, "1.2.3.4"), 0u);
  EXPECT_EQ(ParseDottedQuad(16, "1.2.3.4.67890123"), 0u);
}

TEST(Address, PrivateRanges) {
  const std::pair<const char*, int> cases[] = {
      {"10.0.0.0", 1},      {"10.255.255.255", 1}, {"172.16.0.1", 1},  {"172.31.255.255", 1}, {"172.15.255.255", 0},
      {"172.32.0.0", 0},    {"192.168.0.1", 1},    {"192.169.0.1", 0}, {"192.167.255.255", 0}, {"127.0.0.1", 0},
      {"8.8.8.8", 0},       {"11.0.0.1", 0},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(IsPrivateAddress(htonl(Quad(text))), expected) << text;
}

TEST(Address, FormatInMemoryOrder) {
  char buffer[16];
  uint32_t ip = htonl(0xC0A8010Au);
  EXPECT_EQ(FormatAddress(ip, buffer), 12);
  EXPECT_EQ(std::string(buffer), "192.168.1.10");
  EXPECT_EQ(FormatAddress(0xFFFFFFFFu, buffer), 15);
  EXPECT_EQ(std::string(buffer), "255.255.255.255");
  EXPECT_EQ(FormatAddress(0, buffer), 7);
  EXPECT_EQ(std::string(buffer), "0.0.0.0");
}

}  // namespace
}  // namespace zolu
