// Reading peer SDP bodies: the fields, the error texts and the edge cases.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/phone_engine.h"
#include "media/sdp.h"

namespace zolu {
namespace {

// The parser reports errors through a plain function hook with no context argument, so the texts
// have to land in a global. Tests that run many bodies clear it before each parse, otherwise their
// check for exactly one error would count those of earlier cases too.
std::vector<std::string> g_errors;

// Copies the text, so an entry stays readable whatever becomes of the parser's pointer.
void RecordError(const char* text) { g_errors.emplace_back(text); }

// A slice is a pointer and a length with no terminator of its own, so it has to be copied out by
// length. A null slice and a zero-length one both come back as "", so a test that cares about the
// difference must look at the pointer itself.
std::string S(const SdpSlice& s) { return s.text ? std::string(s.text, static_cast<size_t>(s.length)) : std::string(); }

// Holds a record together with the text its slices point into. The two belong together: parsing
// another body overwrites the text, and slices kept from the parse before then show the new
// characters.
class SdpParseTest : public testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    SetSdpErrorHook(RecordError);
    record_ = std::make_unique<SdpInfo>();
  }
  void TearDown() override {
    // The hook outlives the fixture, so it is taken out again; otherwise later parses in the same
    // process would keep adding to g_errors.
    SetSdpErrorHook(nullptr);
  }

  // Stores the body in text_ and parses it there, returning ParseSdp's result: 0 for an accepted
  // body, -1 for a refused one. The record stays readable after a failure, which lets the error
  // tests check its complete flag.
  int Parse(const std::string& body) {
    // Tests with case tables reuse one record. Clearing it means that a value found afterwards, or
    // a field still 0 or null, comes from this body and not from the one before.
    std::memset(record_.get(), 0, sizeof *record_);
    // The result counts the body alone, without the terminator that is stored behind it.
    int stored = StoreSdpText(text_, sizeof text_, body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(stored, static_cast<int>(body.size()));
    return ParseSdp(record_.get(), text_);
  }

  std::unique_ptr<SdpInfo> record_;
  char text_[kSdpTextArea];
};

// An array rather than a pointer, so that sizeof gives the length (plus one for the closing NUL).
// Payload 8 deliberately has no rtpmap line, and the rtpmap lines show the forms with and without
// a channel count.
const char kOffer[] =
    "v=0\r\n"
    "o=alice 2890844526 2890842807 IN IP4 10.47.16.5\r\n"
    "s=Talk\r\n"
    "i=About things\r\n"
    "u=http://example.invalid/x\r\n"
    "e=ann@example.invalid\r\n"
    "p=+1 555 0100\r\n"
    "c=IN IP4 10.47.16.6/127/3\r\n"
    "t=2873397496 2873404696\r\n"
    "m=audio 49170 RTP/AVP 0 8 97 101\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:97 iLBC/16000/2\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\n"
    "a=x-ssrc:1a2B3c4D\r\n";

TEST_F(SdpParseTest, FullOffer) {
  ASSERT_EQ(Parse(kOffer), 0);
  const SdpInfo& r = *record_;
  EXPECT_TRUE(g_errors.empty());
  EXPECT_EQ(r.complete, 1);
  EXPECT_EQ(r.version, 0u);  // the first line has no CR LF before it
  EXPECT_EQ(S(r.origin.user), "alice");
  // Above 2147483647, so a conversion through a signed 32-bit number would spoil it. The same
  // holds for the session version and both times below.
  EXPECT_EQ(r.origin.sessionId, 2890844526u);
  EXPECT_EQ(r.origin.sessionVersion, 2890842807u);
  EXPECT_EQ(S(r.origin.address), "10.47.16.5");
  EXPECT_EQ(r.origin.addressKind, kSdpAddrIp4);
  // inet_addr returns network byte order, so this also fixes the byte order in which the record
  // holds addresses.
  EXPECT_EQ(r.origin.ip, inet_addr("10.47.16.5"));
  EXPECT_EQ(S(r.sessionName), "Talk");
  EXPECT_EQ(S(r.information), "About things");
  EXPECT_EQ(S(r.uri), "http://example.invalid/x");
  EXPECT_EQ(S(r.email), "ann@example.invalid");
  EXPECT_EQ(S(r.phone), "+1 555 0100");
  EXPECT_EQ(S(r.connection.line), "IN IP4 10.47.16.6/127/3");
  EXPECT_EQ(S(r.connection.address), "10.47.16.6");
  EXPECT_EQ(r.connection.ip, inet_addr("10.47.16.6"));
  EXPECT_EQ(r.connection.ttl, 127u);
  EXPECT_EQ(r.connection.count, 3u);
  EXPECT_EQ(r.time.start, 2873397496u);
  EXPECT_EQ(r.time.stop, 2873404696u);
  EXPECT_EQ(r.media.kind, kSdpMediaAudio);
  EXPECT_EQ(S(r.media.kindText), "audio");
  EXPECT_EQ(r.media.port, 49170u);
  EXPECT_EQ(S(r.media.transport), "RTP/AVP");
  // The count comes from the four numbers on the m= line, not from the three rtpmap lines. It is
  // an ASSERT because the entries are indexed next.
  ASSERT_EQ(r.codecCount, 4);
  const int payloads[] = {0, 8, 97, 101};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.codecs[i].payload, payloads[i]);
    // mediaKind is a bare pointer into the body with no length, and a space follows the word
    // there, so just the five letters are compared.
    EXPECT_EQ(std::strncmp(r.codecs[i].mediaKind, "audio", 5), 0);
  }
  EXPECT_EQ(S(r.codecs[0].encodingName), "PCMU");
  EXPECT_EQ(r.codecs[0].clockRate, 8000u);
  // An rtpmap without a third part leaves channels at 0 rather than assuming 1; "iLBC/16000/2"
  // below gives 2.
  EXPECT_EQ(r.codecs[0].channels, 0u);
  // Payload 8 is listed without an rtpmap. The parser leaves its name and rate empty, so a caller
  // has to recognise such a payload by its number.
  EXPECT_EQ(S(r.codecs[1].encodingName), "");
  EXPECT_EQ(r.codecs[1].clockRate, 0u);
  EXPECT_EQ(S(r.codecs[2].encodingName), "iLBC");
  EXPECT_EQ(r.codecs[2].clockRate, 16000u);
  EXPECT_EQ(r.codecs[2].channels, 2u);
  EXPECT_EQ(S(r.codecs[3].encodingName), "telephone-event");
  // The digits are hexadecimal, with upper and lower case mixed in the body.
  EXPECT_EQ(r.peerSsrc, 0x1a2b3c4du);
  EXPECT_EQ(S(r.ssrcName), "ssrc");
}

TEST_F(SdpParseTest, OurOwnOfferRoundTrips) {
  const char body[] =
      "v=0\r\no=- 1 2 IN IP4 192.168.1.5\r\ns=A SIP call\r\nc=IN IP4 192.168.1.5\r\nt=0 0\r\n"
      "m=audio 16384 RTP/AVP 3 120 0 8 13 101\r\na=rtpmap:3 GSM/8000/1\r\n"
      "a=rtpmap:120 RODAZ-OVO/8000/1\r\na=rtpmap:0 PCMU/8000/1\r\na=rtpmap:8 PCMA/8000/1\r\n"
      "a=rtpmap:13 CN/8000\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n";
  ASSERT_EQ(Parse(body), 0);
  ASSERT_EQ(record_->codecCount, 6);
  EXPECT_EQ(S(record_->codecs[1].encodingName), "RODAZ-OVO");
  EXPECT_EQ(record_->codecs[1].channels, 1u);
  EXPECT_EQ(S(record_->connection.line), "IN IP4 192.168.1.5");
  EXPECT_EQ(S(record_->ssrcName), "");
}

// Payloads are appended across m= lines while the media fields are overwritten. Audio's 0 and 8
// take entries 0 and 1, video's 31 takes entry 2, and the kind and port are those of video.
TEST_F(SdpParseTest, AudioThenVideoKeepsBothPayloadListsAndTheLaterKind) {
  ASSERT_EQ(Parse("v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 4000 RTP/AVP 0 8\r\nm=video 4002 RTP/AVP 31\r\n"), 0);
  EXPECT_EQ(record_->media.kind, kSdpMediaVideo);
  EXPECT_EQ(record_->media.port, 4002u);
  ASSERT_EQ(record_->codecCount, 3);
  EXPECT_EQ(record_->codecs[2].payload, 31);
  EXPECT_EQ(std::strncmp(record_->codecs[0].mediaKind, "audio", 5), 0);
  EXPECT_EQ(std::strncmp(record_->codecs[2].mediaKind, "video", 5), 0);
}

// A missing list, or a word such as "t38" in its place, still yields one entry with payload 0.
// Tabs and repeated spaces separate numbers, a negative number is kept as it is, and port 0 is
// accepted.
TEST_F(SdpParseTest, MediaKindsAndPayloadListForms) {
  struct Case {
    const char* line;
    int kind;
    const char* kindText;
    std::vector<int> payloads;
  } cases[] = {
      {"m=data 5000 udp\r\n", kSdpMediaData, "data", {0}},
      {"m=audio 5000 RTP/AVP\r\n", kSdpMediaAudio, "audio", {0}},
      {"m=image 5000 udptl t38\r\n", kSdpMediaOther, "image", {0}},
      {"m=audio 5000 RTP/AVP 0\t8  -3\r\n", kSdpMediaAudio, "audio", {0, 8, -3}},
      {"m=audio 0 RTP/AVP 127\r\n", kSdpMediaAudio, "audio", {127}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Parse(std::string("v=0\r\n") + c.line), 0) << c.line;
    EXPECT_EQ(record_->media.kind, c.kind) << c.line;
    EXPECT_EQ(S(record_->media.kindText), c.kindText) << c.line;
    ASSERT_EQ(record_->codecCount, static_cast<int>(c.payloads.size())) << c.line;
    for (size_t i = 0; i < c.payloads.size(); ++i) EXPECT_EQ(record_->codecs[i].payload, c.payloads[i]) << c.line;
  }
}

// The array has one slot more than the count can reach. Numbers past the limit all go into that
// last slot, each replacing the one before, so a long list cannot write beyond the array.
TEST_F(SdpParseTest, CodecCountStopsAt127AndTheSpareSlotTakesTheRest) {
  std::string m = "v=0\r\nm=audio 5000 RTP/AVP";
  // The remainder keeps every number below 128, which would be refused as a payload. Entry 126
  // therefore holds 126 % 100 = 26, and the last pass, i = 129, leaves 29 in the spare slot.
  for (int i = 0; i < 130; ++i) m += " " + std::to_string(i % 100);
  m += "\r\n";
  ASSERT_EQ(Parse(m), 0);
  EXPECT_EQ(record_->codecCount, kSdpMaxCodecs);
  EXPECT_EQ(record_->codecs[126].payload, 26);
  EXPECT_EQ(record_->codecs[127].payload, 29);  // the last number written
}

TEST_F(SdpParseTest, Addresses) {
  ASSERT_EQ(Parse("v=0\r\nc=IN IP4 0.0.0.0\r\nm=audio 5000 RTP/AVP 0\r\n"), 0);
  // A cleared record also holds 0 here, so the address text below is what shows that the line was
  // read.
  EXPECT_EQ(record_->connection.ip, 0u);
  EXPECT_EQ(record_->connection.addressKind, kSdpAddrIp4);
  EXPECT_EQ(S(record_->connection.address), "0.0.0.0");

  ASSERT_EQ(Parse("v=0\r\no=- 1 1 IN IP6 2001:db8::1\r\nc=IN IP6 2001:db8::2\r\n"), 0);
  EXPECT_EQ(record_->origin.addressKind, kSdpAddrIp6);
  EXPECT_EQ(S(record_->origin.address), "2001:db8::1");
  EXPECT_EQ(record_->connection.addressKind, kSdpAddrIp6);
  EXPECT_EQ(S(record_->connection.address), "2001:db8::2");
}

// The receive thread parses under the engine lock: a name is refused, never
// looked up, even one the machine could resolve at once.
TEST_F(SdpParseTest, HostNamesAreRefusedWithoutALookup) {
  // The body is a std::string because two cases build their names at run time. They straddle the
  // length limit: 127 characters get as far as the name error, 128 fail on length first. In the o=
  // case the good c= line does not save the body.
  const struct {
    std::string body;
    const char* error;
  } cases[] = {
      {"v=0\r\nc=IN IP4 localhost\r\n", "error in host name"},
      {"v=0\r\no=- 1 1 IN IP4 localhost\r\nc=IN IP4 127.0.0.1\r\n", "error in host name"},
      {"v=0\r\nc=IN IP4 media.example.invalid\r\n", "error in host name"},
      {"v=0\r\nc=IN IP4 " + std::string(127, 'h') + "\r\n", "error in host name"},
      {"v=0\r\nc=IN IP4 " + std::string(128, 'h') + "\r\n", "error in host name len"},
  };
  for (const auto& c : cases) {
    g_errors.clear();
    EXPECT_EQ(Parse(c.body), -1) << c.body;
    // Must stop the test on a mismatch, since the next line reads the first entry.
    ASSERT_EQ(g_errors.size(), 1u) << c.body;
    EXPECT_EQ(g_errors[0], c.error) << c.body;
  }
}

TEST_F(SdpParseTest, ErrorTexts) {
  // The texts are compared letter by letter, odd spelling included, so rewording one in the parser
  // breaks its case here. Several bodies sit one step past a limit that AcceptedEdges meets: 22
  // digits of session id against 21, and 12 digits of start time against 11. The rtpmap case with
  // "codec count==0" fails because it comes before any m= line.
  struct Case {
    const char* body;
    const char* error;
  } cases[] = {
      {"v=0\r\ns=x\r\n\r\nm=audio 5000 RTP/AVP 0\r\n", "sdp CRLF+CRLF  or 00 00 00 00"},
      {"v=0\r\na=rtpmap:0 PCMU/8000\r\nm=audio 5000 RTP/AVP 0\r\n", "codec count==0"},
      {"v=0\r\nm=audio 5000 RTP/AVP 0\r\na=rtpmap:0/PCMU/8000\r\n", "cannt find codec name"},
      {"v=0\r\nm=audio 70000 RTP/AVP 0\r\n", "sdp port error"},
      {"v=0\r\nm=audio 5000/2 RTP/AVP 0\r\n", "port error 1"},
      {"v=0\r\nm=audio 5x00 RTP/AVP 0\r\n", "port error 1"},
      {"v=0\r\nm=audio 0000005000 RTP/AVP 0\r\n", "port error 1"},
      {"v=0\r\nm=audio 5000 RTP/AVP 0 128\r\n", "No such codec"},
      {"v=0\r\no=- 12a 1 IN IP4 10.0.0.1\r\n", "time err"},
      {"v=0\r\no=- 1234567890123456789012 1 IN IP4 10.0.0.1\r\n", "time err"},
      {"v=0\r\nt=123456789012 0\r\n", "time err"},
      {"v=0\r\nt=12x 0\r\n", "time err"},
      {"v=0\r\nc=IN IP4 " "\r\n", "error in host name"},
  };
  for (const Case& c : cases) {
    g_errors.clear();
    EXPECT_EQ(Parse(c.body), -1) << c.body;
    ASSERT_EQ(g_errors.size(), 1u) << c.body;
    EXPECT_EQ(g_errors[0], c.error) << c.body;
    // A refused body must not look finished to code that tests the flag instead of the result.
    EXPECT_EQ(record_->complete, 0);
  }
}

TEST_F(SdpParseTest, AcceptedEdges) {
  // Acceptance is all that is checked here, not the values: the 11-digit time, for one, is larger
  // than 32 bits can hold. An empty body counts as a complete one.
  const char* bodies[] = {
      "v=0\r\no=- 123456789012345678901 1 IN IP4 10.0.0.1\r\n",  // 21 digits of session id
      "v=0\r\nt=12345678901 0\r\n",                              // 11 digits of start time
      "v=0\r\nm=audio 65535 RTP/AVP 0\r\n",
      "v=0\r\nm=audio 005000 RTP/AVP 0\r\n",  // the space within seven characters
      "v=0\r\nm=audio 5000 RTP/AVP 0\r\na=rtpmap:96 opus/48000/2\r\n",  // payload not listed: ignored
      "v=0\r\nm=audio 5000 RTP/AVP 0\r\na=sendrecv\r\na=ptime:20\r\n",
      "v=0\r\nb=AS:64\r\nk=prompt\r\nz=0 0\r\nr=7d 1h 0 25h\r\n",
      "v=0\r\ns=no final line break",
      "",
      // Addresses outside o= and c= lines are nobody's business.
      "v=0\r\nm=audio 5000 RTP/AVP 0\r\na=rtcp:5001 IN IP4 rtcp.example.invalid\r\n",
      "v=0\r\nb=IN IP4 bogus.invalid\r\ns=IN IP4 other.invalid\r\n",
  };
  for (const char* body : bodies) {
    g_errors.clear();
    EXPECT_EQ(Parse(body), 0) << body;
    // The macro evaluates the streamed part on failure alone, so g_errors[0] is read just when
    // there is an entry.
    EXPECT_TRUE(g_errors.empty()) << body << g_errors[0];
    EXPECT_EQ(record_->complete, 1);
  }
  // Parsed again because the loop left the record holding its last body. The slice must end where
  // the body does and not take in the terminator stored behind it.
  Parse("v=0\r\ns=no final line break");
  EXPECT_EQ(S(record_->sessionName), "no final line break");
}

TEST_F(SdpParseTest, LaterLineOfAKindOverwrites) {
  ASSERT_EQ(Parse("v=0\r\ns=first\r\nc=IN IP4 10.0.0.1\r\ns=second\r\nc=IN IP4 10.0.0.2\r\n"), 0);
  EXPECT_EQ(S(record_->sessionName), "second");
  EXPECT_EQ(record_->connection.ip, inet_addr("10.0.0.2"));
}

// In a transfer offer the file name travels in the i= line and the size in the second number of
// the o= line, where a call has its session version.
TEST_F(SdpParseTest, TransferOfferGivesNameAndSize) {
  ASSERT_EQ(Parse("v=0\r\no=- 0 1234 IN IP4 192.168.1.5\r\ns=A File transfer\r\ni=report.txt\r\n"
                  "c=IN IP4 192.168.1.5\r\nt=0 0\r\nm=data 16384 udp\r\n"),
            0);
  EXPECT_EQ(record_->origin.sessionVersion, 1234u);
  EXPECT_EQ(S(record_->information), "report.txt");
  EXPECT_EQ(record_->media.kind, kSdpMediaData);
  EXPECT_EQ(record_->media.port, 16384u);
  EXPECT_EQ(S(record_->media.transport), "udp");
}

TEST_F(SdpParseTest, RecordMovesWithItsText) {
  ASSERT_EQ(Parse(kOffer), 0);
  // The closing NUL of the literal is taken off and the terminator that StoreSdpText put behind
  // the body is added, so the whole stored text moves.
  const int length = static_cast<int>(sizeof kOffer - 1) + kSipTerminatorLength;
  auto moved = std::make_unique<char[]>(kSdpTextArea);
  std::memcpy(moved.get(), text_, static_cast<size_t>(length));
  // A plain copy still points into text_; RebaseSdp then turns its pointers to the new block.
  SdpInfo copy = *record_;
  RebaseSdp(&copy, text_, length, moved.get());
  // A slice that was missed would now read as '#' characters, where an intact old text would have
  // hidden the mistake.
  std::memset(text_, '#', sizeof text_);  // the old text is gone
  auto inMoved = [&](const SdpSlice& s) { return s.text >= moved.get() && s.text + s.length <= moved.get() + length; };
  EXPECT_TRUE(inMoved(copy.origin.user));
  EXPECT_EQ(S(copy.origin.user), "alice");
  EXPECT_EQ(S(copy.connection.address), "10.47.16.6");
  EXPECT_EQ(S(copy.connection.line), "IN IP4 10.47.16.6/127/3");
  EXPECT_EQ(S(copy.media.transport), "RTP/AVP");
  EXPECT_EQ(S(copy.codecs[2].encodingName), "iLBC");
  EXPECT_EQ(S(copy.ssrcName), "ssrc");
  EXPECT_EQ(std::strncmp(copy.codecs[3].mediaKind, "audio", 5), 0);
  // With no length stored beside mediaKind, a slice of five characters, the length of "audio", is
  // made for the range check.
  EXPECT_TRUE(inMoved(SdpSlice{5, copy.codecs[3].mediaKind}));
  // Shifting a null pointer by the distance between the two blocks would turn an absent name into
  // a stray address.
  EXPECT_EQ(copy.codecs[1].encodingName.text, nullptr);  // empty stays empty
}

TEST_F(SdpParseTest, BodyMustFitTheTextArea) {
  // The longest body that still leaves room for the terminator; one more character below makes the
  // store fail with -1.
  std::string body(kSdpTextArea - kSipTerminatorLength, 'x');
  char area[kSdpTextArea];
  EXPECT_EQ(StoreSdpText(area, sizeof area, body.data(), static_cast<int>(body.size())),
            static_cast<int>(body.size()));
  // Compared with memcmp and an explicit length, because the terminator starts with NUL bytes at
  // which a string compare would stop.
  EXPECT_EQ(std::memcmp(area + body.size(), "\0\0\r\n\r\n\r\n", 8), 0);
  body += 'x';
  EXPECT_EQ(StoreSdpText(area, sizeof area, body.data(), static_cast<int>(body.size())), -1);
}

}  // namespace
}  // namespace zolu

namespace zolu {
namespace {

// The audio line of a body with several m= lines: its port, the address that
// applies to it, its direction and packet time.
TEST_F(SdpParseTest, TheAudioLineAmongOthers) {
  const struct {
    const char* body;
    // audioLine is an index from 0 among the m= lines, or -1 when none is audio. In that last case
    // the port and address stay 0 even though the session has a c= line.
    int lineCount, audioLine;
    uint32_t port;
    const char* ip;
    // With no direction given the result is send and receive, and an unknown word such as
    // "sendonlyx" is ignored rather than matched by its beginning. A direction below the video
    // line stays with video: its sendonly leaves audio at send and receive.
    int direction;
    uint32_t ptime;
  } cases[] = {
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\nm=video 5002 RTP/AVP 96\r\n", 2, 0, 5000, "10.0.0.1",
       kSdpSendRecv, 0},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=video 5002 RTP/AVP 96\r\nm=audio 5000 RTP/AVP 0\r\n", 2, 1, 5000, "10.0.0.1",
       kSdpSendRecv, 0},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\nm=video 0 RTP/AVP 96\r\n", 2, 0, 5000, "10.0.0.1",
       kSdpSendRecv, 0},
      // Each line's own c= wins over the session's, whichever comes last.
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\nc=IN IP4 10.0.0.2\r\na=ptime:20\r\n"
       "m=video 5002 RTP/AVP 96\r\nc=IN IP4 10.0.0.3\r\na=sendonly\r\n",
       2, 0, 5000, "10.0.0.2", kSdpSendRecv, 20},
      {"v=0\r\nm=video 5002 RTP/AVP 96\r\nc=IN IP4 10.0.0.3\r\nm=audio 5000 RTP/AVP 0\r\nc=IN IP4 10.0.0.2\r\n", 2, 1,
       5000, "10.0.0.2", kSdpSendRecv, 0},
      // Directions: the line's own, else the session's.
      {"v=0\r\nc=IN IP4 10.0.0.1\r\na=inactive\r\nm=audio 5000 RTP/AVP 0\r\n", 1, 0, 5000, "10.0.0.1", kSdpInactive, 0},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\na=inactive\r\nm=audio 5000 RTP/AVP 0\r\na=sendrecv\r\n", 1, 0, 5000, "10.0.0.1",
       kSdpSendRecv, 0},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\na=sendonly\r\n", 1, 0, 5000, "10.0.0.1", kSdpSendOnly, 0},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\na=recvonly\r\n", 1, 0, 5000, "10.0.0.1", kSdpRecvOnly, 0},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\na=sendonlyx\r\n", 1, 0, 5000, "10.0.0.1", kSdpSendRecv, 0},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\na=ptime:30\r\nm=audio 5000 RTP/AVP 0\r\n", 1, 0, 5000, "10.0.0.1", kSdpSendRecv, 30},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=video 5002 RTP/AVP 96\r\n", 1, -1, 0, "0.0.0.0", kSdpSendRecv, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Parse(c.body), 0) << c.body;
    const SdpInfo& r = *record_;
    EXPECT_EQ(r.lineCount, c.lineCount) << c.body;
    EXPECT_EQ(r.audioLine, c.audioLine) << c.body;
    EXPECT_EQ(r.audioPort, c.port) << c.body;
    EXPECT_EQ(r.audioIp, inet_addr(c.ip)) << c.body;
    EXPECT_EQ(r.direction, c.direction) << c.body;
    EXPECT_EQ(r.ptime, c.ptime) << c.body;
  }
  // Each line knows its own payloads; the one list of every offered payload still holds them all.
  ASSERT_EQ(Parse("v=0\r\nm=video 5002 RTP/AVP 96 97\r\nm=audio 5000 RTP/AVP 0 96\r\n"
                  "a=rtpmap:96 telephone-event/8000\r\n"),
            0);
  const SdpInfo& r = *record_;
  EXPECT_EQ(r.codecCount, 4);
  // firstCodec and codecCount mark a line's stretch of the shared list: video has entries 0 and 1,
  // audio 2 and 3.
  EXPECT_EQ(r.lines[0].firstCodec, 0);
  EXPECT_EQ(r.lines[0].codecCount, 2);
  EXPECT_EQ(r.lines[1].firstCodec, 2);
  EXPECT_EQ(r.lines[1].codecCount, 2);
  // The rtpmap names the audio line's 96, not the video line's.
  EXPECT_EQ(S(r.codecs[0].encodingName), "");
  // Audio's 96 is its second payload, so its entry is 2 + 1 = 3.
  EXPECT_EQ(S(r.codecs[3].encodingName), "telephone-event");
  EXPECT_EQ(S(r.lines[0].kindText), "video");
  EXPECT_EQ(S(r.lines[1].transport), "RTP/AVP");
}

}  // namespace
}  // namespace zolu
