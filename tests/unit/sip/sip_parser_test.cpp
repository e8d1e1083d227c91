// The message parser: first line, header section, dispatch and the checks that
// span the whole message.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "sip/sip_tokenizer.h"
#include "sip_parse_support.h"
#include "support/sip_message_check.h"

namespace zolu::test {
namespace {

// Headers common to the cases below, enough tokens for a full parse.
std::string WithFirstLine(const std::string& firstLine, const std::string& extra = {}) {
  // The caller gives the first line without its line end, and extra as complete lines ending in CR
  // LF. Extra comes after the common headers, so a second Via or Call-ID there is the later one.
  // CSeq names OPTIONS whatever the first line says; the parser accepts the mismatch.
  return firstLine +
         "\r\nVia: SIP/2.0/UDP 127.0.0.1:5061;branch=z9hG4bK-1\r\n"
         "From: <sip:alice@127.0.0.1>;tag=1\r\nTo: <sip:bob@127.0.0.1>\r\n"
         "Call-ID: first-line@127.0.0.1\r\nCSeq: 7 OPTIONS\r\n" +
         extra + "Content-Length: 0\r\n\r\n";
}

// A kind of 0 stands for a first line that was not accepted. Severity also decides the expected
// result: below zero means -1, otherwise 0, so a row without a report keeps 0 there.
struct FirstLineCase {
  const char* line;
  int kind;
  int method;
  int status;
  const char* report;  // nullptr: no report at all
  int severity;
};

// The rows pin the edges of the rules: status 99 and 999 pass while 98 and 1000 fail, and Invite
// is known while invite is not. An unknown method is reported with severity 0, so the result is 0
// although kind stays 0; a result of 0 alone does not prove that a request was recognised.
TEST(SipParserFirstLine, Table) {
  const FirstLineCase cases[] = {
      {"SIP/2.0 200 OK", kSipResponse, 0, 200, nullptr, 0},
      {"sip/2.0 180 Ringing", kSipResponse, 0, 180, nullptr, 0},
      {"SIP/2.0 99 Lowest", kSipResponse, 0, 99, nullptr, 0},
      {"SIP/2.0 999 Highest", kSipResponse, 0, 999, nullptr, 0},
      {"SIP/2.0 98 Too low", 0, 0, 0, "Error in FL status code", -1},
      {"SIP/2.0 1000 Too high", 0, 0, 0, "Error in FL status code", -1},
      {"SIP/2.0 2x0 Letters", 0, 0, 0, "Error in FL status code", -1},
      {"SIP 200 OK", 0, 0, 0, "Error in ver", -1},
      {"INVITE sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kInvite, 0, nullptr, 0},
      {"Invite sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kInvite, 0, nullptr, 0},
      {"invite sip:bob@127.0.0.1 SIP/2.0", 0, 0, 0, "Error :unknown method", 0},
      {"PRACK sip:bob@127.0.0.1 SIP/2.0", 0, 0, 0, "Error :unknown method", 0},
      {"ASK sip:bob@127.0.0.1 SIP/2.0", kSipRequest, 0, 0, nullptr, 0},
      {"ACK sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kAck, 0, nullptr, 0},
      {"BYE sips:bob@127.0.0.1 SIP/2.0", kSipRequest, kBye, 0, nullptr, 0},
      {"CANCEL sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kCancel, 0, nullptr, 0},
      {"REGISTER sip:127.0.0.1 SIP/2.0", kSipRequest, kRegister, 0, nullptr, 0},
      {"MESSAGE sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kMessage, 0, nullptr, 0},
      {"INFO sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kInfo, 0, nullptr, 0},
      {"UPDATE sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kUpdate, 0, nullptr, 0},
      {"REFER sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kRefer, 0, nullptr, 0},
      {"NOTIFY sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kNotify, 0, nullptr, 0},
      {"OPTIONS sip:bob@127.0.0.1 SIP/2.0", kSipRequest, kOptions, 0, nullptr, 0},
      {"INVITE tel:+3712000000 SIP/2.0", 0, 0, 0, "Error in first line!", -1},
      {"INVITE sip:bob@127.0.0.1 HTTP/1.1", 0, 0, 0, "Error in first line!", -1},
      {"HELLO", 0, 0, 0, "First Line Error ", -1},
  };
  for (const FirstLineCase& c : cases) {
    SCOPED_TRACE(c.line);
    Parsed p = Parse(WithFirstLine(c.line));
    EXPECT_EQ(p->kind, c.kind);
    EXPECT_EQ(p->method, c.method);
    EXPECT_EQ(p->statusCode.value, c.status);
    if (c.report) {
      ASSERT_EQ(p.reports.size(), 1u);
      EXPECT_EQ(p.reports[0].text, c.report);
      EXPECT_EQ(p.reports[0].severity, c.severity);
    } else {
      // The message after the check is built only when it fails, so reports[0] is not touched
      // while the list is empty.
      EXPECT_TRUE(p.reports.empty()) << p.reports[0].text;
    }
    EXPECT_EQ(p.result, c.severity < 0 ? -1 : 0);
    // Even after a broken first line the headers are read, so the request can be answered.
    EXPECT_EQ(Text(p->callId), "first-line@127.0.0.1");
    if (std::string(c.line) != "HELLO") {
      EXPECT_EQ(Text(p->firstLine), c.line);
    }
  }
}

TEST(SipParserFirstLine, StatusLineFields) {
  Parsed p = Parse(WithFirstLine("SIP/2.0 486 Busy Here"));
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(Text(p->version), "2.0");
  EXPECT_EQ(Text(p->statusCode), "486");
  EXPECT_EQ(Text(p->reason), "Busy Here");
  EXPECT_EQ(Text(p->firstLine), "SIP/2.0 486 Busy Here");
  EXPECT_EQ(p->requestUri.whole.length, 0);
}

TEST(SipParserFirstLine, RequestLineFields) {
  Parsed p = Parse(WithFirstLine("INVITE sip:bob@192.168.1.7:5062;transport=udp SIP/2.0"));
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(Text(p->version), "2.0");
  EXPECT_EQ(Text(p->requestUri.whole), "sip:bob@192.168.1.7:5062");
  EXPECT_EQ(Text(p->requestUri.user), "bob");
  EXPECT_EQ(Text(p->requestUri.host), "192.168.1.7");
  EXPECT_EQ(static_cast<uint32_t>(p->requestUri.host.value), 0x0701A8C0u);  // network order
  EXPECT_EQ(p->requestUri.port.value, 5062);
  EXPECT_EQ(p->statusCode.value, 0);
  EXPECT_EQ(p->reason.length, 0);
}

TEST(SipParserFirstLine, RequestUriWithoutAngleBracketsNeedingOne) {
  // The URI in brackets runs past the request line: both the URI parser and the
  // first line report it.
  Parsed p = Parse(
      "INVITE <sip:bob@127.0.0.1 SIP 2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9\r\n"
      "X-Close: a>\r\nCall-ID: x\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
  // The X-Close line supplies a '>' further down. Without one after the open bracket the parser is
  // expected to fail with no report, as in UnclosedAngleBracketGivesUpSilently.
  EXPECT_TRUE(p.Reported("ERROR: parseSipUri '>' not found!"));
  EXPECT_TRUE(p.Reported("ERROR hdr"));
  EXPECT_EQ(p.result, -1);
  EXPECT_EQ(p->callId.length, 0);
}

// Every compact form names the same field as its long form (RFC 3261 section 7.3.3).
TEST(SipParser, CompactFormsAreTheirLongForms) {
  const std::string body = "v=0\r\n";
  const std::string compact =
      "MESSAGE sip:bob@127.0.0.1 SIP/2.0\r\nv: SIP/2.0/UDP 10.0.0.5:5070;branch=z9hG4bK-c\r\n"
      "f: \"Al\" <sip:alice@10.0.0.5>;tag=fc\r\nt: <sip:bob@127.0.0.1>\r\ni: compact@10.0.0.5\r\n"
      "CSeq: 3 MESSAGE\r\nm: <sip:alice@10.0.0.5:5070>;expires=60\r\nc: text/plain\r\n"
      "k: 100rel\r\ns: lunch\r\nl: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // Built by replacing names in the compact text, so values and order are the same in both. The
  // line feed and colon in each pattern tie it to a name at the start of a line: the body's v=0
  // also starts one but has no colon. A pattern that is not found would make replace throw.
  std::string longForm = compact;
  for (auto [from, to] : {std::pair{"\nv:", "\nVia:"}, {"\nf:", "\nFrom:"}, {"\nt:", "\nTo:"}, {"\ni:", "\nCall-ID:"},
                          {"\nm:", "\nContact:"}, {"\nc:", "\nContent-Type:"}, {"\nl:", "\nContent-Length:"},
                          {"\nk:", "\nSupported:"}, {"\ns:", "\nSubject:"}})
    longForm.replace(longForm.find(from), std::strlen(from), to);
  // Three spellings of one message go through the same checks. For the capital letters, each
  // pattern starts with a line feed, so its letter is at index 1, hence the + 1 and n[1].
  for (const std::string& text : {compact, longForm, [&] {
         std::string upper = compact;  // compact names are case-insensitive too
         for (const char* n : {"\nv:", "\nf:", "\nt:", "\ni:", "\nm:", "\nc:", "\nl:"})
           upper[upper.find(n) + 1] = static_cast<char>(std::toupper(n[1]));
         return upper;
       }()}) {
    SCOPED_TRACE(text.substr(0, 120));
    Parsed p = Parse(text);
    EXPECT_EQ(p.result, 0);
    ASSERT_EQ(p->viaCount, 1);
    EXPECT_EQ(Text(p->via[0].host), "10.0.0.5");
    EXPECT_EQ(p->via[0].port.value, 5070);
    EXPECT_EQ(Text(p->from.displayName), "Al");
    EXPECT_EQ(Text(p->from.tag), "fc");
    EXPECT_EQ(Text(p->to.uri.whole), "sip:bob@127.0.0.1");
    EXPECT_EQ(Text(p->callId), "compact@10.0.0.5");
    ASSERT_EQ(p->contactCount, 1);
    EXPECT_EQ(p->contact[0].uri.port.value, 5070);
    EXPECT_EQ(p->contact[0].expires.value, 60);
    EXPECT_EQ(p->contentTypeCode, 1);
    EXPECT_EQ(Text(p->contentSubtype), "plain");
    EXPECT_EQ(p->contentLength.value, static_cast<int>(body.size()));
    EXPECT_EQ(p->unknownCount, 2);  // Supported and Subject are not read
  }
}

TEST(SipParser, EleventhViaGoesToTheScratchPlace) {
  std::string vias;
  for (int i = 1; i <= 11; ++i) vias += "Via: SIP/2.0/UDP 10.0.0." + std::to_string(i) + ";branch=b" + std::to_string(i) + "\r\n";
  Parsed p = Parse(WithFirstLine("SIP/2.0 200 OK", vias));
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p->viaCount, 10);
  EXPECT_EQ(Text(p->via[0].host), "127.0.0.1");
  EXPECT_EQ(Text(p->via[9].host), "10.0.0.9");
  EXPECT_EQ(Text(p->via[10].host), "10.0.0.11");
  EXPECT_EQ(Text(p->via[10].branch), "b11");
}

TEST(SipParser, UnknownHeadersKeepFiveAndAScratchPlace) {
  std::string extra;
  for (int i = 1; i <= 7; ++i) extra += "X-H" + std::to_string(i) + ": value " + std::to_string(i) + "\r\n";
  Parsed p = Parse(WithFirstLine("SIP/2.0 200 OK", extra));
  EXPECT_EQ(p.result, 0);
  // X-H1 to X-H5 fill places 0 to 4; X-H6 lands in place 5 and X-H7 overwrites it without raising
  // the count. An entry holds the whole line, name included.
  EXPECT_EQ(p->unknownCount, 5);
  EXPECT_EQ(Text(p->unknown[0]), "X-H1: value 1");
  EXPECT_EQ(Text(p->unknown[4]), "X-H5: value 5");
  EXPECT_EQ(Text(p->unknown[5]), "X-H7: value 7");
}

TEST(SipParser, HeaderNamesIgnoreCaseButNotHyphens) {
  Parsed p = Parse(
      "SIP/2.0 200 OK\r\nvIA: SIP/2.0/UDP 127.0.0.1;branch=z9\r\nCALL-ID: upper\r\ncseq: 3 bye\r\n"
      "Call_ID: not-a-call-id\r\ncontent-length: 0\r\n\r\n");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p->viaCount, 1);
  EXPECT_EQ(Text(p->callId), "upper");
  // A lower-case method is known in CSeq, unlike in the first line, where invite is an unknown
  // method.
  EXPECT_EQ(p->cseqMethod, kBye);
  // The underscore makes Call_ID an unknown header, so it does not replace the Call-ID read before
  // it.
  ASSERT_EQ(p->unknownCount, 1);
  EXPECT_EQ(Text(p->unknown[0]), "Call_ID: not-a-call-id");
}

TEST(SipParser, ContinuationLineBelongsToTheHeaderBefore) {
  Parsed p = Parse(WithFirstLine("SIP/2.0 200 OK", "Subject: first part\r\n second part\r\n"));
  EXPECT_EQ(p.result, 0);
  ASSERT_EQ(p->unknownCount, 1);
  // The lines are not joined: the slice runs over the CR LF and the leading space, so whoever
  // reads the value meets them.
  EXPECT_EQ(Text(p->unknown[0]), "Subject: first part\r\n second part");
}

TEST(SipParser, CallIdKeepsNeitherLeadingNorTrailingSpaces) {
  // This is the second Call-ID in the text, after the one from WithFirstLine, so the later value
  // wins.
  Parsed p = Parse(WithFirstLine("SIP/2.0 200 OK", "Call-ID:    a84b4c76e66710 second   \r\n"));
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(Text(p->callId), "a84b4c76e66710 second");
}

TEST(SipParser, MissingEmptyLineRunsIntoTheTerminator) {
  std::string text = WithFirstLine("SIP/2.0 200 OK");
  text.resize(text.size() - 2);  // the headers end with one CR LF only
  Parsed p = Parse(text);
  EXPECT_EQ(p.result, -1);
  ASSERT_EQ(p.reports.size(), 2u);
  EXPECT_EQ(p.reports[0].text, "Error Invalid char or end not found");
  // LoadSipDatagram puts two zero bytes right after the text, so the bad byte is at index
  // text.size(). rfind with start 0 can match only at the front, which makes this a prefix check;
  // the byte dump that follows is left open.
  EXPECT_EQ(p.reports[1].text.rfind("Error at pos  " + std::to_string(text.size()) + ",\n{", 0), 0u);
  EXPECT_EQ(p->callId.length, 0);
  EXPECT_EQ(p->viaCount, 0);
  EXPECT_EQ(p->headerLength, 0);
  EXPECT_EQ(p->kind, 0);
}

TEST(SipParser, BadByteReportShowsTheBytesAroundIt) {
  std::string text = WithFirstLine("SIP/2.0 200 OK");
  // Replaces the slash of SIP/2.0. Only three bytes come before it, so the dump starts at 0 and
  // shows the first 16 bytes, up to the end of the first line, with the bad one in parentheses.
  text[3] = '\x01';
  Parsed p = Parse(text);
  ASSERT_EQ(p.reports.size(), 2u);
  EXPECT_EQ(p.reports[1].text,
            "Error at pos  3,\n{ 0x53 0x49 0x50( 0x01) 0x32 0x2E 0x30 0x20 0x32 0x30 0x30 0x20 0x4F 0x4B 0x0D 0x0A}");
  EXPECT_EQ(p.reports[1].severity, -1);

  // Far into the text the dump starts ten bytes before the bad one.
  text = WithFirstLine("SIP/2.0 200 OK");
  text[40] = '\x7';
  p = Parse(text);
  ASSERT_EQ(p.reports.size(), 2u);
  std::string expected = "Error at pos  40,\n{";
  char byte[8];
  // Ten bytes before position 40, the bad one and five after it: 30 to 45, again 16 in all.
  for (int k = 30; k < 46; ++k) {
    snprintf(byte, sizeof byte, k == 40 ? "( 0x%02X)" : " 0x%02X", static_cast<unsigned char>(text[k]));
    expected += byte;
  }
  EXPECT_EQ(p.reports[1].text, expected + "}");
  // The hook's text is also kept as the last diagnostic.
  EXPECT_EQ(std::string(sipTokens.diagnostic), expected + "}");
}

TEST(SipParser, BodyLengthMustMatchContentLength) {
  const std::string head = WithFirstLine("MESSAGE sip:bob@127.0.0.1 SIP/2.0");
  std::string text = head.substr(0, head.find("Content-Length: 0")) + "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\n";
  Parsed exact = Parse(text + "Hello");
  EXPECT_EQ(exact.result, 0);
  EXPECT_TRUE(exact.reports.empty());
  // headerLength is the index of the last line feed of the empty line here, so the body starts one
  // place after it.
  EXPECT_EQ(std::string(exact->raw + exact->headerLength + 1, 5), "Hello");

  Parsed longer = Parse(text + "Hello!!");
  EXPECT_EQ(longer.result, -1);
  ASSERT_EQ(longer.reports.size(), 1u);
  EXPECT_EQ(longer.reports[0].text, "Error invalid content len");
  // Everything else was parsed.
  EXPECT_EQ(longer->method, kMessage);
  EXPECT_EQ(longer->contentLength.value, 5);
  EXPECT_EQ(longer->contentTypeCode, 1);
  EXPECT_EQ(Text(longer->callId), "first-line@127.0.0.1");

  Parsed absent = Parse(text.substr(0, text.find("Content-Length")) + "\r\nHi");
  EXPECT_TRUE(absent.Reported("Error invalid content len"));
}

TEST(SipParser, HeaderSectionEndsWithBareLineFeeds) {
  // The 9 subtracted below is the 8 bytes LoadSipDatagram appends plus 1 to step past
  // headerLength. After two bare line feeds headerLength is the place of X itself, so only Y
  // counts as body and Content-Length: 1 fits.
  Parsed p = Parse(
      "SIP/2.0 200 OK\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9;rport=5\nCall-ID: lf-only\nCSeq: 1 BYE\nContent-Length: 1\n\nXY");
  EXPECT_EQ(Text(p->callId), "lf-only");
  EXPECT_EQ(p->cseqMethod, kBye);
  // The body is counted from headerLength + 1, as after a CR LF CR LF end.
  EXPECT_EQ(p->receivedLength - p->headerLength - 9, 1);
  EXPECT_EQ(p.result, 0);
}

TEST(SipParser, EmptyOrTinyHeaderSection) {
  Parsed empty = Parse("\r\n\r\nbody");
  ASSERT_EQ(empty.reports.size(), 1u);
  EXPECT_EQ(empty.reports[0].text, "Error !");
  EXPECT_EQ(empty.result, -1);

  // The token count is checked before the headers are dispatched: the Call-ID line is well formed,
  // but with too few tokens it is not read.
  Parsed tiny = Parse("SIP/2.0 200 OK\r\nCall-ID: x\r\n\r\n");
  ASSERT_EQ(tiny.reports.size(), 1u);
  EXPECT_EQ(tiny.reports[0].text, "Error too few tokens!");
  EXPECT_EQ(tiny.result, -1);
  EXPECT_EQ(tiny->callId.length, 0);
}

TEST(SipParser, UnclosedAngleBracketGivesUpSilently) {
  Parsed p = Parse(WithFirstLine("SIP/2.0 200 OK", "Contact: <sip:bob@127.0.0.1\r\n"));
  EXPECT_EQ(p.result, -1);
  EXPECT_TRUE(p.reports.empty());
  EXPECT_EQ(p->headerLength, 0);
  EXPECT_EQ(p->callId.length, 0);
}

TEST(SipParser, FieldsOfAPreviousParseAreCleared) {
  SipMessage* m = new SipMessage();
  std::string full = WithFirstLine("INVITE sip:bob@127.0.0.1 SIP/2.0", "Contact: <sip:a@127.0.0.1>\r\n");
  LoadSipDatagram(m, full.data(), static_cast<int>(full.size()), 0, 0);
  ASSERT_EQ(ParseSipMessage(m), 0);
  ASSERT_EQ(m->contactCount, 1);
  std::string other = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9\r\nCall-ID: x\r\nMax-Forwards: 70\r\nUser-Agent: test one\r\nContent-Length: 0\r\n\r\n";
  // The same record is loaded again without being reset, unlike in Parse, which clears the message
  // first. The second text has no Contact, From or CSeq and is a response, so what the first parse
  // left there must be gone.
  LoadSipDatagram(m, other.data(), static_cast<int>(other.size()), 0, 0);
  EXPECT_EQ(ParseSipMessage(m), 0);
  EXPECT_EQ(m->contactCount, 0);
  EXPECT_EQ(m->method, 0);
  EXPECT_EQ(m->from.line.length, 0);
  EXPECT_EQ(m->cseqNumber.length, 0);
  delete m;
}

TEST(SipParser, ACopiedMessageReparsesIntoItsOwnBuffer) {
  SipMessage* original = new SipMessage();
  SipMessage* copy = new SipMessage();
  std::string text = WithFirstLine("INVITE sip:bob@127.0.0.1 SIP/2.0");
  LoadSipDatagram(original, text.data(), static_cast<int>(text.size()), 0x0100007f, 0xC413);
  ASSERT_EQ(ParseSipMessage(original), 0);
  // A byte copy takes the slices' pointers along, so until it is parsed again the copy still
  // refers to the buffer of original.
  memcpy(static_cast<void*>(copy), original, sizeof *copy);
  ASSERT_EQ(ParseSipMessage(copy), 0);
  EXPECT_EQ(copy->callId.text, copy->raw + (original->callId.text - original->raw));
  EXPECT_EQ(Text(copy->callId), Text(original->callId));
  // The source port comes from loading, not from the text, so the parse must leave it alone.
  EXPECT_EQ(copy->sourcePort, 0xC413);
  EXPECT_EQ(SliceCheck(*copy).Outside(*copy), 0);
  delete original;
  delete copy;
}

TEST(SipDatagram, LoadAppendsTheTerminator) {
  SipMessage* m = new SipMessage();
  // 3 bytes of text plus an 8-byte terminator: two zeros and three times CR LF.
  EXPECT_EQ(LoadSipDatagram(m, "abc", 3, 0x0100007f, 0xC413), 11);
  EXPECT_EQ(m->receivedLength, 11);
  EXPECT_EQ(std::string(m->raw, 11), std::string("abc\0\0\r\n\r\n\r\n", 11));
  EXPECT_EQ(m->sourceIp, 0x0100007fu);
  EXPECT_EQ(m->sourcePort, 0xC413);

  std::string largest(kMaxSipDatagram, 'x');
  EXPECT_EQ(LoadSipDatagram(m, largest.data(), kMaxSipDatagram, 0, 0), kMaxSipDatagram + 8);
  // The limit does not include the terminator, so raw must hold at least kMaxSipDatagram + 8
  // bytes.
  EXPECT_EQ(m->raw[kMaxSipDatagram + 7], '\n');
  EXPECT_EQ(LoadSipDatagram(m, largest.data(), kMaxSipDatagram + 1, 0, 0), -1);
  EXPECT_EQ(LoadSipDatagram(m, largest.data(), -1, 0, 0), -1);
  delete m;
}

}  // namespace
}  // namespace zolu::test
