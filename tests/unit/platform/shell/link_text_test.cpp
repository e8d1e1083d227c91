/*
 * Checks how a link from outside turns into text to dial, with an empty result for whatever is not
 * accepted.
 */
#include "platform/shell/link_text.h"

#include <gtest/gtest.h>

namespace zolu {
namespace {

TEST(LinkText, LinksBecomeTheNumberBoxText) {
  struct Case {
    const char* link;
    const char* text;
  } cases[] = {
      {"sip:alice@example.org", "sip:alice@example.org"},
      {"SIP:bob@my-host.example.org:5070", "sip:bob@my-host.example.org:5070"},
      {"sips:carol@example.org", "sip:carol@example.org"},
      {"tel:+1-555-0100", "+15550100"},
      {"tel:(030) 123.456;phone-context=example.org", "030123456"},
      {"TEL:*21#", "*21#"},
      {"tel:1+2", ""},
      {"tel:0800-CALL-NOW", ""},
      {"sip:", ""},
      {"sip:a b@example.org", ""},
      {"sip:a\nb@example.org", ""},
      {"http://example.org/", ""},
      {"/cmd:hide", ""},
      {"", ""},
  };
  // Separators and parameters are dropped from numbers, so "tel:+1-555-0100" gives "+15550100"; a
  // letter or a later plus rejects the whole link.
  for (const Case& c : cases) EXPECT_EQ(LinkDialText(c.link), c.text) << c.link;
  EXPECT_EQ(LinkDialText(nullptr), "");
}

}  // namespace
}  // namespace zolu
