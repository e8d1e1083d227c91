/*
 * Runs the settings window's text checks over tables of accepted and refused input, without
 * opening a window. The text is printed on a mismatch, so a failing row can be found.
 */
#include <gtest/gtest.h>

#include "ui/windows/settings_checks.h"

namespace zolu {
namespace {

struct Case {
  const char* text;
  bool valid;
};

TEST(SettingsChecks, Ports) {
  // The range is 1 to 65535 in decimal digits. A leading zero passes here, though "host:050" fails
  // in the host table.
  const Case cases[] = {{"5060", true}, {"1", true}, {"65535", true}, {"65536", false}, {"0", false},
                        {"", false},    {"50 60", false}, {"-5", false}, {"0x10", false}, {"010", true}};
  for (const Case& c : cases) EXPECT_EQ(IsValidPortText(c.text), c.valid) << c.text;
}

TEST(SettingsChecks, NatAddress) {
  // Empty is allowed; otherwise four numbers up to 255 are needed, with nothing after them.
  const Case cases[] = {{"", true},           {"10.0.0.1", true},    {"192.168.100.200", true},
                        {"10.0.1", false},    {"10..0.1", false},    {"256.1.1.1", false},
                        {"1.2.3.4.5", false}, {"a.b.c.d", false},    {"1.2.3.", false},
                        {"1.2.3.4 ", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidNatAddress(c.text), c.valid) << c.text;
}

TEST(SettingsChecks, PhoneNumberAndNames) {
  EXPECT_TRUE(IsValidPhoneNumber("+123*"));
  EXPECT_TRUE(IsValidPhoneNumber(""));
  EXPECT_FALSE(IsValidPhoneNumber("12-3"));
  EXPECT_FALSE(IsValidPhoneNumber("12 3"));
  // The last argument decides whether spaces pass: "Ann Lee" fails without it, and "@" fails even
  // with it.
  EXPECT_TRUE(OnlyCharacters("Ann Lee (2)", kNameCharacters, true));
  EXPECT_FALSE(OnlyCharacters("Ann Lee", kNameCharacters, false));
  EXPECT_FALSE(OnlyCharacters("ann@x", kNameCharacters, true));
}

TEST(SettingsChecks, Hosts) {
  struct HostCase {
    const char* text;
    // Expected results with a port allowed and not allowed. A name made of numbers and dots has to
    // be a full address, so "1.2.3" fails both ways.
    bool withPort, withoutPort;
  } cases[] = {
      {"sip.example.org", true, true},  {"127.0.0.1", true, true},      {"127.0.0.1:5070", true, false},
      {"pbx-1.example.org:5060", true, false}, {"host:0", false, false}, {"host:65536", false, false},
      {"host:", false, false},          {"host:5x", false, false},      {"", false, false},
      {"exa mple.org", false, false},   {"a..b", false, false},         {".a", false, false},
      {"a.", false, false},             {"-a.b", false, false},         {"a-.b", false, false},
      {"300.1.1.1", false, false},      {"1.2.3", false, false},        {"host_name", false, false},
      {"host:050", false, false},       {"localhost", true, true},
  };
  for (const HostCase& c : cases) {
    EXPECT_EQ(IsValidHost(c.text, true), c.withPort) << c.text;
    EXPECT_EQ(IsValidHost(c.text, false), c.withoutPort) << c.text;
  }
}

}  // namespace
}  // namespace zolu
