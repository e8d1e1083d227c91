// The tokenizer: tokens and the delimiters recorded around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sip/sip_tokenizer.h"
#include "sip_parse_support.h"

namespace zolu::test {
namespace {

// Expected form of one token: its text and the delimiter recorded on either side, 0 where there is
// none. The defaulted comparison lets whole vectors be compared at once.
struct Tok {
  std::string text;
  int startDelim;
  int endDelim;
  bool operator==(const Tok&) const = default;
};

// Google Test uses this to print a failed comparison. The delimiters are ints, so ';' appears as
// 59.
std::ostream& operator<<(std::ostream& out, const Tok& t) {
  return out << "{\"" << t.text << "\" " << t.startDelim << " " << t.endDelim << "}";
}

// One message serves all calls of Tokens, so a test can read what the last call left in it, such
// as flaws.
SipMessage& message() {
  static SipMessage m;
  return m;
}

std::vector<Tok> Tokens(const std::string& text, int* headerLength = nullptr) {
  SipMessage& message = zolu::test::message();
  // The message is reused, so a quote flaw of an earlier text has to be cleared before the next
  // one.
  message.flaws = 0;
  LoadSipDatagram(&message, text.data(), static_cast<int>(text.size()), 0, 0);
  message.headerLength = 0;
  // A failure gives -1, the loop below does not run, and the caller sees an empty list.
  int count = TokenizeSipHeader(&message);
  if (headerLength) *headerLength = message.headerLength;
  std::vector<Tok> out;
  for (int i = 0; i < count; ++i) {
    // sipTokens is shared by all calls, so the tokens are copied into strings of their own.
    const SipToken& t = sipTokens.tokens[i];
    out.push_back({Text(t), t.startDelim, t.endDelim});
  }
  return out;
}

TEST(SipTokenizer, SignificantDelimitersWinOverWhiteSpace) {
  // The spaces around ';' give way to it on both sides, and CR LF is recorded as '\n' alone.
  EXPECT_EQ(Tokens("a ; b\r\nX: y\r\n\r\n"), (std::vector<Tok>{
                                                {"a", 0, ';'},
                                                {"b", ';', '\n'},
                                                {"X", '\n', ':'},
                                                {"y", ':', '\n'},
                                            }));
  EXPECT_EQ(Tokens("a  b\r\n\r\n"), (std::vector<Tok>{{"a", 0, ' '}, {"b", ' ', '\n'}}));
}

TEST(SipTokenizer, QuotesAndAngleBrackets) {
  // The x set against the opening quote yields no token. The slash splits 1/2 in a parameter but
  // not h/p inside the angle brackets.
  EXPECT_EQ(Tokens("F: x\"Bob, B.\" <sip:b@h/p>;t=1/2\r\n\r\n"), (std::vector<Tok>{
                                                                    {"F", 0, ':'},
                                                                    {"Bob, B.", '"', '"'},
                                                                    {"sip", '<', ':'},
                                                                    {"b", ':', '@'},
                                                                    {"h/p", '@', '>'},
                                                                    {"t", ';', '='},
                                                                    {"1", '=', '/'},
                                                                    {"2", '/', '\n'},
                                                                }));
  // A token right before "<" keeps no end delimiter of its own.
  EXPECT_EQ(Tokens("T: Bob<sip:h>\r\n\r\n"), (std::vector<Tok>{
                                                {"T", 0, ':'},
                                                {"Bob", ':', 0},
                                                {"sip", '<', ':'},
                                                {"h", ':', '>'},
                                            }));
  // An empty quoted string still gives a token, and the space after it does not replace the quote
  // as the start delimiter of x.
  EXPECT_EQ(Tokens("T: \"\" x\r\n\r\n"), (std::vector<Tok>{{"T", 0, ':'}, {"", '"', '"'}, {"x", '"', '\n'}}));
}

TEST(SipTokenizer, BytesAboveAsciiAreTokenCharacters) {
  // 0x7f also belongs to the token; the space is what ends it.
  EXPECT_EQ(Tokens("N: \xc4\x81\x7f z\r\n\r\n"),
            (std::vector<Tok>{{"N", 0, ':'}, {"\xc4\x81\x7f", ':', ' '}, {"z", ' ', '\n'}}));
}

TEST(SipTokenizer, HeaderLengthPointsPastTheFirstLineFeedOfTheEnd) {
  int length = 0;
  Tokens("A: b\r\n\r\nbody", &length);
  EXPECT_EQ(length, 7);  // the LF at 5, plus 2: the body starts at length + 1
  Tokens("A: b\n\nbody", &length);
  // With bare line feeds the first one is at 4, and 4 plus 2 gives 6.
  EXPECT_EQ(length, 6);
}

// A backslash escapes the next character of a quoted string; a quote left open
// ends with its line, marks the message and leaves the next header whole.
TEST(SipTokenizer, QuotedStrings) {
  // The text holds an escaped quote and then an escaped backslash, so the quote after the pair
  // closes the string. The token keeps its backslashes.
  EXPECT_EQ(Tokens("A: \"x \\\" y\\\\\";t\r\n\r\n"),
            (std::vector<Tok>{{"A", 0, ':'}, {"x \\\" y\\\\", '"', '"'}, {"t", ';', '\n'}}));
  EXPECT_EQ(message().flaws, 0);
  EXPECT_EQ(Tokens("A: \"open <b>\r\nB: c\r\n\r\n"),
            (std::vector<Tok>{{"A", 0, ':'}, {"open <b>", '"', '"'}, {"B", '\n', ':'}, {"c", ':', '\n'}}));
  EXPECT_EQ(message().flaws, kFlawQuote);
}

TEST(SipTokenizer, FailuresGiveMinusOne) {
  // The tokenizer is called directly here, because Tokens would turn -1 into an empty list.
  SipMessage* m = new SipMessage();
  // In order: a header without its empty line, an angle bracket never closed, and two control
  // characters. Unlike an open quote, an open bracket fails the whole header.
  for (std::string text : {std::string("A: b\r\n"), std::string("A: <b\r\n\r\n"),
                           std::string("A: b\x0b\r\n\r\n"), std::string("A: b\x1f\r\n\r\n")}) {
    SCOPED_TRACE(text);
    LoadSipDatagram(m, text.data(), static_cast<int>(text.size()), 0, 0);
    m->headerLength = 0;
    EXPECT_EQ(TokenizeSipHeader(m), -1);
    EXPECT_EQ(m->headerLength, 0);
  }
  delete m;
}

}  // namespace
}  // namespace zolu::test
