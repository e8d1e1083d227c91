// What a strict peer expects to hear back from a phone (RFC 3261, the torture
// messages of RFC 4475): broken or unservable requests get a final answer naming
// why, never silence, and nothing of a refused request reaches the user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "messaging/conversation.h"

#include "support/engine_harness.h"

namespace zolu {
namespace {

using testing_support::EngineHarness;
using testing_support::FirstLine;
using testing_support::Header;

// A request from the peer; the first line, the CSeq method and any extra lines
// and body are the case's.
std::string Request(const std::string& firstLine, const std::string& cseqMethod, const std::string& extra,
                    const std::string& body = "", const std::string& contentLength = "") {
  // A non-empty contentLength replaces the computed header as it stands, so a case can state a
  // wrong, repeated or unreadable length; it must bring its own line end. The computed one counts
  // a line break as one byte, so it fits only bodies without line breaks: "hi" gives 2, but kSdp
  // needs SdpLength().
  std::string length = contentLength.empty() ? "Content-Length: " + std::to_string(body.size()) + "\n" : contentLength;
  // extra is pasted between Contact and the length, so each line in it must end in a newline; the
  // single newline after length is the blank line that closes the headers. Check compares the
  // Call-ID and the CSeq number with the fixed values written here, so they must change together.
  return firstLine + "\nVia: SIP/2.0/UDP %PEER%;branch=z9hG4bK-strict\nFrom: \"Eve\" <sip:eve@%PEER%>;tag=e1\n"
                     "To: <sip:bob@%PHONE%>\nCall-ID: strict-1@127.0.0.1\nCSeq: 1 " + cseqMethod +
         "\nMax-Forwards: 70\nContact: <sip:eve@%PEER%>\n" + extra + length + "\n" + body;
}

const std::string kSdp = "v=0\no=- 1 1 IN IP4 127.0.0.1\ns=-\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 40000 RTP/AVP 0\n";
// The SDP as it goes on the wire (CR LF), for its Content-Length.
int WireLength(const std::string& text) {
  int n = 0;
  // Expects bare line feeds; a text that already had CR LF would come out one too long per line.
  // kSdp has 82 characters and six line ends, which makes 88.
  for (char c : text) n += c == '\n' ? 2 : 1;
  return n;
}
// A whole header line, ready to be Request's contentLength. With Request's own count the SDP would
// be declared six bytes short and lose its end.
std::string SdpLength() { return "Content-Length: " + std::to_string(WireLength(kSdp)) + "\n"; }

struct StrictCase {
  const char* title;
  std::string text;
  // Exactly 12 characters, the space after the code included, because Check compares that many:
  // "SIP/2.0 505 ". The reason phrase is left open.
  const char* status;  // the answer's status line; nullptr: no answer at all
  // Written as "Name: value" with one space after the colon; the whole value has to match.
  const char* header;  // a line the answer must carry, or nullptr
};

// Each case gets a harness of its own, so events counted for one request can't come from another.
// A failed ASSERT leaves only this function, and the caller's loop goes on with the next case.
void Check(const StrictCase& c) {
  EngineHarness h;
  h.Deliver(c.text);
  std::string answer = h.Receive();
  // Has to come before the checks below, which would build a string from the null status.
  if (!c.status) {
    EXPECT_EQ(answer, "");
    return;
  }
  // ASSERT rather than EXPECT: the code below indexes into the status line and needs at least
  // these 12 characters.
  ASSERT_EQ(FirstLine(answer).substr(0, 12), c.status) << answer;
  EXPECT_EQ(Header(answer, "Call-ID"), "strict-1@127.0.0.1") << answer;
  // Only the number is compared, since the method differs from case to case and in some doesn't
  // match the request line.
  EXPECT_EQ(Header(answer, "CSeq").substr(0, 2), "1 ") << answer;
  EXPECT_EQ(Header(answer, "Via").substr(0, 16), "SIP/2.0/UDP 127.") << answer;
  if (c.header) {
    std::string line = c.header;
    std::string name = line.substr(0, line.find(':'));
    // Header is given the bare name, so the line is put together again before comparing:
    // "Unsupported: 100rel" is split into "Unsupported" and its value, then rejoined.
    EXPECT_EQ(name + ": " + Header(answer, name), line) << answer;
  }
  // Position 8 is the first digit of the code, just after "SIP/2.0 ". Any answer outside 2xx must
  // leave no chat, no call and no session behind.
  if (FirstLine(answer).compare(8, 1, "2") != 0) {
    EXPECT_EQ(h.ui.Count("chat "), 0);
    EXPECT_EQ(h.ui.Count("call "), 0);
    EXPECT_EQ(engine.activeSessions, 0);
  }
}

TEST(StrictPeer, TortureRequestsGetTheirAnswer) {
  const std::string invite = "INVITE sip:bob@%PHONE% SIP/2.0";
  const std::string options = "OPTIONS sip:bob@%PHONE% SIP/2.0";
  const std::string message = "MESSAGE sip:bob@%PHONE% SIP/2.0";
  // Some cases fix which fault wins. An unknown method with a foreign CSeq method gets 501, while
  // a known one with that mismatch gets 400. Unsupported repeats the names from Require but not
  // those from Proxy-Require. Two equal Content-Length lines are refused just like two different
  // ones. The oversized length that earns a MESSAGE 400 gets no answer on an ACK, because SIP has
  // no responses to ACK.
  const StrictCase cases[] = {
      {"badvers: SIP/7.0", Request("OPTIONS sip:bob@%PHONE% SIP/7.0", "OPTIONS", ""), "SIP/2.0 505 ", nullptr},
      {"unkscm: unknown Request-URI scheme",
       Request("OPTIONS nobodyKnowsThisScheme:totallyopaquecontent SIP/2.0", "OPTIONS", ""), "SIP/2.0 416 ", nullptr},
      {"novelsc: atypical scheme", Request("OPTIONS soap.beep://192.0.2.103:3002 SIP/2.0", "OPTIONS", ""),
       "SIP/2.0 416 ", nullptr},
      {"tel Request-URI", Request("MESSAGE tel:+37167000000 SIP/2.0", "MESSAGE", "Content-Type: text/plain\n", "hi"),
       "SIP/2.0 416 ", nullptr},
      {"unknown method", Request("NEWMETHOD sip:bob@%PHONE% SIP/2.0", "NEWMETHOD", ""), "SIP/2.0 501 ", nullptr},
      {"unkmeth: unknown method, CSeq names another",
       Request("NEWMETHOD sip:bob@%PHONE% SIP/2.0", "INVITE", ""), "SIP/2.0 501 ", nullptr},
      {"a method with a known first letter", Request("INVENT sip:bob@%PHONE% SIP/2.0", "INVENT", ""),
       "SIP/2.0 501 ", nullptr},
      {"SUBSCRIBE", Request("SUBSCRIBE sip:bob@%PHONE% SIP/2.0", "SUBSCRIBE", "Event: presence\n"), "SIP/2.0 501 ",
       nullptr},
      {"PRACK", Request("PRACK sip:bob@%PHONE% SIP/2.0", "PRACK", "RAck: 1 1 INVITE\n"), "SIP/2.0 501 ", nullptr},
      {"bext01: Require names extensions the phone lacks",
       Request(options, "OPTIONS",
               "Require: nothingSupportsThis, nothingSupportsThisEither\nProxy-Require: noProxiesSupportThis\n"),
       "SIP/2.0 420 ", "Unsupported: nothingSupportsThis, nothingSupportsThisEither"},
      {"Require on an INVITE", Request(invite, "INVITE", "Require: 100rel\nContent-Type: application/sdp\n", kSdp,
                                       SdpLength()),
       "SIP/2.0 420 ", "Unsupported: 100rel"},
      {"invut: INVITE body the phone cannot read",
       Request(invite, "INVITE", "Content-Type: application/unknownformat\n", "<body/>"), "SIP/2.0 415 ",
       "Accept: application/sdp"},
      {"INVITE with a multipart body",
       Request(invite, "INVITE", "Content-Type: multipart/mixed;boundary=x\n", "--x--"), "SIP/2.0 415 ",
       "Accept: application/sdp"},
      {"sdp01: Accept without application/sdp",
       Request(invite, "INVITE", "Accept: text/nobodyKnowsThis\nContent-Type: application/sdp\n", kSdp, SdpLength()),
       "SIP/2.0 406 ", nullptr},
      {"OPTIONS whose Accept excludes SDP", Request(options, "OPTIONS", "Accept: text/html\n"), "SIP/2.0 406 ",
       nullptr},
      {"clerr: Content-Length larger than the body",
       Request(message, "MESSAGE", "Content-Type: text/plain\n", "Hello", "Content-Length: 9999\n"), "SIP/2.0 400 ",
       nullptr},
      {"ncl: negative Content-Length",
       Request(invite, "INVITE", "Content-Type: application/sdp\n", kSdp, "Content-Length: -999\n"), "SIP/2.0 400 ",
       nullptr},
      {"mcl01: two Content-Length values",
       Request(message, "MESSAGE", "Content-Type: text/plain\n", "Hello", "Content-Length: 5\nl: 3\n"),
       "SIP/2.0 400 ", nullptr},
      {"Content-Length repeated",
       Request(message, "MESSAGE", "Content-Type: text/plain\nContent-Length: 5\n", "Hello", "Content-Length: 5\n"),
       "SIP/2.0 400 ", nullptr},
      {"Content-Length that is no number",
       Request(message, "MESSAGE", "Content-Type: text/plain\n", "Hello", "Content-Length: five\n"), "SIP/2.0 400 ",
       nullptr},
      {"quotbal: unterminated quoted display name",
       Request(options, "OPTIONS", "Subject: \"Mr. J. User <sip:j.user@example.com>\n"), "SIP/2.0 400 ", nullptr},
      {"ltgtruri: <> around the Request-URI", Request("INVITE <sip:bob@%PHONE%> SIP/2.0", "INVITE", ""),
       "SIP/2.0 400 ", nullptr},
      {"lwsruri: white space inside the Request-URI", Request("INVITE sip:bob@%PHONE%; lr SIP/2.0", "INVITE", ""),
       "SIP/2.0 400 ", nullptr},
      {"lwsstart: two spaces between the parts", Request("INVITE  sip:bob@%PHONE%  SIP/2.0", "INVITE", ""),
       "SIP/2.0 400 ", nullptr},
      {"no version", Request("OPTIONS sip:bob@%PHONE%", "OPTIONS", ""), "SIP/2.0 400 ", nullptr},
      {"cseqmismatch", Request(options, "INVITE", ""), "SIP/2.0 400 ", nullptr},
      {"ACK is never answered, even broken",
       Request("ACK sip:bob@%PHONE% SIP/2.0", "ACK", "Content-Type: text/plain\n", "Hello", "Content-Length: 9999\n"),
       nullptr, nullptr},
      {"unknown headers stay ignored",
       Request(options, "OPTIONS", "NewFangledHeader: newfangled value\n continued\nUnknownHeaderWithUnusualValue: ;;,,;;,;\n"),
       "SIP/2.0 200 ", nullptr},
      {"Accept that takes SDP", Request(options, "OPTIONS", "Accept: application/*, text/plain\n"), "SIP/2.0 200 ",
       nullptr},
      {"escaped quotes in a display name",
       Request(options, "OPTIONS", "Subject: \"J Rosenberg \\\\\\\"\" and \"more\"\n"), "SIP/2.0 200 ", nullptr},
  };
  for (const StrictCase& c : cases) {
    // Every case fails on the same lines of Check, so the title is what tells them apart.
    SCOPED_TRACE(c.title);
    Check(c);
  }
}

// Bytes beyond a Content-Length smaller than the body are not part of it.
TEST(StrictPeer, BytesBeyondTheContentLengthAreDropped) {
  struct Texts : testing_support::Recorder {
    std::vector<std::string> shown;
    void DeliverChatRecord(ConversationRecord* r, const char* text, int length) override {
      // Copies by textLength, so a text running past its stated length would show up in the
      // comparison.
      if (r && r->text) shown.emplace_back(r->text, r->textLength);
      Recorder::DeliverChatRecord(r, text, length);
    }
  } texts;
  // Built after texts and so destroyed before it: the notifier set below outlives the harness.
  EngineHarness h;
  SetNotifier(&texts);
  // "Hello world" is 11 bytes with 5 declared, so "Hello" is delivered and the request still
  // succeeds. A length that is too large is refused instead.
  h.Deliver(Request("MESSAGE sip:bob@%PHONE% SIP/2.0", "MESSAGE", "Content-Type: text/plain\n", "Hello world",
                    "Content-Length: 5\n"));
  EXPECT_EQ(FirstLine(h.Receive()), "SIP/2.0 200 OK");
  EXPECT_EQ(texts.shown, std::vector<std::string>{"Hello"});
}

// A caller known only by a tel: number rings like any other, under that number.
TEST(StrictPeer, TelCallerRingsUnderItsNumber) {
  EngineHarness h;
  std::string invite = Request("INVITE sip:bob@%PHONE% SIP/2.0", "INVITE", "Content-Type: application/sdp\n", kSdp,
                               SdpLength());
  // Must run before Deliver, while the text still holds %PEER%. The search string has to match
  // Request's From line exactly, or find returns npos and replace throws. The tag stays behind,
  // giving "<tel:+37167000000>;tag=e1".
  invite.replace(invite.find("\"Eve\" <sip:eve@%PEER%>"), std::strlen("\"Eve\" <sip:eve@%PEER%>"),
                 "<tel:+37167000000>");
  h.Deliver(invite);
  std::string answer;
  // Reads until nothing more arrives and keeps the last answer that isn't a 100: compare gives 0
  // for a 100, which leaves answer as it was. A 100 followed by a 180 ends with the 180.
  for (std::string d = h.Receive(); !d.empty(); d = h.Receive()) answer = d.compare(0, 11, "SIP/2.0 100") ? d : answer;
  EXPECT_EQ(FirstLine(answer), "SIP/2.0 180 Ringing");
  EXPECT_EQ(Header(answer, "From"), "<tel:+37167000000>;tag=e1");
  bool shown = false;
  // Both parts must be in the same event; the number in one and " added " in another doesn't
  // count.
  for (const std::string& e : h.ui.events) shown = shown || (e.find(" added ") != std::string::npos &&
                                                           e.find("+37167000000") != std::string::npos);
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace zolu
