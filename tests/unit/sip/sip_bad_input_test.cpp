// Hostile datagrams: whatever arrives parses to a message or -1, inside the
// record, in bounded time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sip/sip_parser.h"
#include "sip/sip_tokenizer.h"
#include "sip_parse_support.h"
#include "support/sip_message_check.h"

namespace zolu::test {
namespace {

// Complete lines without the closing empty line, so the header section is still open and whatever
// a test appends is read as further header text. An addition that needs the section to end brings
// its own empty line.
const std::string kHead =
    "INVITE sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9\r\nCall-ID: bad\r\nCSeq: 1 INVITE\r\n";

// Appends whole units only while the next one still fits, so the result can end a little short of
// size but not beyond it, unless head is already longer. With size 10, a head of 3 bytes and a
// unit of 4, it stops at 7 because 11 would be too much. The unit must not be empty, or the loop
// would not end.
std::string Fill(std::string head, const std::string& unit, size_t size = kMaxSipDatagram) {
  while (head.size() + unit.size() <= size) head += unit;
  return head;
}

// Takes at most kMaxSipDatagram bytes: LoadSipDatagram answers -1 to more, and that answer is not
// looked at here. Which of the two results comes out is left open; the other checks must hold for
// both.
void ExpectContained(const std::string& text) {
  // The datagram sits at the very end of a heap block so that the sanitizer
  // catches any read past it.
  std::vector<char> exact(text.begin(), text.end());
  Parsed p;
  LoadSipDatagram(p.message.get(), exact.data(), static_cast<int>(exact.size()), 0, 0);
  int result = ParseSipMessage(p.message.get());
  EXPECT_TRUE(result == 0 || result == -1) << result;
  EXPECT_EQ(SliceCheck(*p.message).Outside(*p.message), 0);
  EXPECT_LE(sipTokens.count, kMaxSipTokens);
}

TEST(SipBadInput, Generated) {
  // The Fill texts repeat one piece up to the size of a whole datagram. The written-out numbers
  // sit at integer edges: 2147483647 is the largest signed 32-bit value, 4294967295 the largest
  // unsigned one, and twenty nines do not fit 64 bits either.
  const std::vector<std::string> inputs = {
      Fill("", ";"),
      Fill("", ":"),
      Fill(kHead, ";"),
      Fill(kHead, ","),
      Fill(kHead, "a;"),
      Fill(kHead, "\r\n"),
      Fill(kHead, "\n"),
      Fill(kHead, "X: a\r\n"),
      Fill(kHead, "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=x\r\n"),
      Fill(kHead, "Contact: <sip:a@b>;q=1,"),
      Fill(kHead, "Record-Route: <sip:a@b;lr>,"),
      Fill(kHead, "<"),
      Fill(kHead, ">"),
      Fill(kHead, "<>"),
      Fill(kHead, "\""),
      Fill(kHead + "From: \"", "x"),
      Fill(kHead + "To: <sip:bob@127.0.0.1", ";x"),
      Fill(kHead, "\"\""),
      Fill(kHead, "@:"),
      kHead + "Content-Length: 99999999999999999999\r\n\r\n",
      kHead + "Content-Length: 2147483647\r\n\r\n",
      kHead + "Content-Length: 4294967295\r\n\r\n",
      kHead + "Max-Forwards: -2147483648\r\n\r\n",
      kHead + "Via: SIP/2.0/UDP 127.0.0.1:0xFFFFF\r\n\r\n",
      kHead + "Contact: <sip:a@b>;q=99999999999999999999999999999999999999999999.5\r\n\r\n",
      kHead + "Contact: <sip:a@b>;expires=99999999999999999999\r\n\r\n",
      kHead + "CSeq: 9999999999 INVITE\r\n\r\n",
      "SIP/2.0 200 OK\r\n\r\n",
      "SIP/2.0\r\n\r\n",
      "\r\n\r\n",
      "",
      std::string(kMaxSipDatagram, 'A'),
      std::string(kMaxSipDatagram, '\0'),
      std::string(kMaxSipDatagram, '\xff'),
      Fill("", "\r\n\r\n"),
      kHead + "To: sip:\r\nFrom: <sip:\r\n\r\n",
      kHead + "WWW-Authenticate: Digest realm\r\n\r\n",
      kHead + "WWW-Authenticate: Digest realm=\r\n\r\n",
      kHead + "Via: SIP/2.0/UDP 127.0.0.1;branch\r\n\r\n",
      kHead + "Contact: mailto:\r\n\r\n",
      kHead + "From: sip:a@b;tag=\r\n\r\n",
  };
  for (const std::string& text : inputs) {
    SCOPED_TRACE(text.substr(0, 60));
    ExpectContained(text);
  }
}

TEST(SipBadInput, CutOffAtEveryLength) {
  std::string full =
      "SIP/2.0 401 Unauthorized\r\nVia: SIP/2.0/UDP 10.0.0.2:5060;rport=5060;branch=z9;received=1.2.3.4\r\n"
      "From: \"A\" <sip:a@127.0.0.1>;tag=1\r\nTo: <sip:a@127.0.0.1>;tag=2\r\nCall-ID: c@h\r\nCSeq: 3 REGISTER\r\n"
      "Contact: <sip:a@10.0.0.2>;expires=60;q=0.5\r\nRecord-Route: <sip:p1;lr>, <sip:p2;lr>\r\n"
      "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", stale=false\r\nContent-Length: 0\r\n\r\n";
  // The bound is included, so the last pass parses the uncut text.
  for (size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    ExpectContained(full.substr(0, length));
  }
}

TEST(SipBadInput, RandomBytesAndMutations) {
  // The fixed seed repeats the same sequence on each run, so the round number in the trace
  // identifies a failing text. Rounds share one generator: an added or removed draw changes the
  // texts that follow.
  std::mt19937 random(20261222);
  const std::string alphabet = "SIP/2.0 sip:@;=,<>\"\r\n\tabcVia:From:To:CSeq:0123456789";
  std::string seed =
      "INVITE sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9;rport\r\n"
      "From: \"Alice\" <sip:alice@127.0.0.1>;tag=1\r\nTo: <sip:bob@127.0.0.1>\r\nCall-ID: m@h\r\n"
      "CSeq: 1 INVITE\r\nContact: <sip:alice@127.0.0.1>\r\nContent-Length: 0\r\n\r\n";
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    if (round % 3 == 0) {
      text.resize(random() % kMaxSipDatagram);
      for (char& c : text) c = static_cast<char>(random());
    } else {
      text = seed;
      int edits = 1 + static_cast<int>(random() % 8);
      // The empty check keeps the modulo below from dividing by zero.
      for (int e = 0; e < edits && !text.empty(); ++e) {
        size_t at = random() % text.size();
        char c = alphabet[random() % alphabet.size()];
        switch (random() % 3) {
          case 0: text[at] = c; break;
          case 1: text.insert(at, 1 + random() % 40, c); break;
          case 2: text.erase(at, 1 + random() % 10); break;
        }
      }
      // Eight inserts of 40 bytes can add 320, and a text over the limit would be refused by
      // LoadSipDatagram instead of parsed.
      if (text.size() > kMaxSipDatagram) text.resize(kMaxSipDatagram);
    }
    SCOPED_TRACE(round);
    ExpectContained(text);
  }
}

}  // namespace
}  // namespace zolu::test
