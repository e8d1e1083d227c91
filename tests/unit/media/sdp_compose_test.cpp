// Our SDP bodies: offers, answers, the OPTIONS answer and the file-transfer offer.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/phone_engine.h"
#include "media/sdp.h"

namespace zolu {
namespace {

// Checks the exact SDP text ComposeSdp writes from two inputs: the global engine (codec list,
// local address, SIP port, network flags) and one session (ports, addresses, transfer details, the
// peer's parsed SDP). With no peer codecs stored, a call body comes out as an offer; once PeerBody
// or OfferPeer has filled session_->sdp, the same call yields an answer. A test therefore sets the
// peer's side first, then calls Compose, which reads the state as it stands at that moment. The
// engine is shared by the whole process, so the fixture clears it for each test and puts it back
// afterwards.
class SdpComposeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The copy has to be taken before the memset below, because TearDown restores the engine from
    // it for whatever test runs next in this process.
    saved_ = engine;
    std::memset(&engine, 0, sizeof engine);
    session_ = std::make_unique<CallSession>();
    std::memset(session_.get(), 0, sizeof *session_);
    // The order matters: it is the preference order that the composed m= lines are expected to
    // follow, in offers and answers alike.
    for (int p : {3, 120, 0, 8, 13, 101}) CodecListAppend(engine.codecList, p);
    engine.localIp = inet_addr("192.168.1.5");
    engine.localIpText = Slice{11, "192.168.1.5"};
    // The SIP port differs from the RTP port set below, so an m= line shows which of the two was
    // used.
    engine.sipPort = 5060;
    session_->rtpPort = 16384;
    session_->localAddress = Slice{11, "192.168.1.5"};
  }
  void TearDown() override { engine = saved_; }

  // Stores bare payload numbers without going through the parser, so no rtpmap names come with
  // them. It appends at codecCount, which SetUp has zeroed.
  void OfferPeer(std::initializer_list<int> payloads) {
    for (int p : payloads) session_->sdp.codecs[session_->sdp.codecCount++].payload = p;
  }

  std::string Compose(int answeredMethod = 0) {
    char out[kSdpComposeCapacity];
    int n = ComposeSdp(session_.get(), answeredMethod, out);
    // The returned length must leave out the terminating zero and match the text, since the string
    // below is built from that length alone.
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    return std::string(out, static_cast<size_t>(n));
  }

  PhoneEngine saved_;
  std::unique_ptr<CallSession> session_;
};

// The peer's body as the receive dispatch keeps it: parsed in the session's own text.
void PeerBody(CallSession* s, const std::string& body) {
  // Clears the previous result first, so a test can call this repeatedly without codecs or media
  // lines of an earlier body mixing with the new ones.
  std::memset(&s->sdp, 0, sizeof s->sdp);
  ASSERT_GE(StoreSdpText(s->sdpText, kSdpTextArea, body.data(), static_cast<int>(body.size())), 0);
  // The parser reads the session's stored copy, not body, so the text has to be stored before
  // this. A failed ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_EQ(ParseSdp(&s->sdp, s->sdpText), 0) << body;
}

// What follows the t= line of a composed body.
std::string MediaPart(const std::string& body) {
  size_t at = body.find("t=0 0\r\n");
  // The 7 is the length of "t=0 0" plus CR and LF. A body without that line is returned whole, so
  // a comparison then fails showing all of it.
  return at == std::string::npos ? body : body.substr(at + 7);
}

TEST_F(SdpComposeTest, OfferListsEveryLocalCodec) {
  EXPECT_EQ(Compose(),
            "v=0\r\n"
            "o=- 1 2 IN IP4 192.168.1.5\r\n"
            "s=A SIP call\r\n"
            "c=IN IP4 192.168.1.5\r\n"
            "t=0 0\r\n"
            "m=audio 16384 RTP/AVP 3 120 0 8 13 101\r\n"
            "a=rtpmap:3 GSM/8000/1\r\n"
            "a=rtpmap:120 RODAZ-OVO/8000/1\r\n"
            "a=rtpmap:0 PCMU/8000/1\r\n"
            "a=rtpmap:8 PCMA/8000/1\r\n"
            "a=rtpmap:13 CN/8000\r\n"
            "a=rtpmap:101 telephone-event/8000\r\n"
            "a=fmtp:101 0-11\r\n");
}

TEST_F(SdpComposeTest, AnswerListsOnlyCommonCodecsInOurOrder) {
  PeerBody(session_.get(), "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 101 8 0\r\n"
                           "a=rtpmap:101 telephone-event/8000\r\n");
  EXPECT_EQ(Compose(),
            "v=0\r\n"
            "o=- 1 2 IN IP4 192.168.1.5\r\n"
            "s=A SIP call\r\n"
            "c=IN IP4 192.168.1.5\r\n"
            "t=0 0\r\n"
            "m=audio 16384 RTP/AVP 0 8 101\r\n"
            "a=rtpmap:0 PCMU/8000/1\r\n"
            "a=rtpmap:8 PCMA/8000/1\r\n"
            "a=rtpmap:101 telephone-event/8000\r\n"
            "a=fmtp:101 0-11\r\n");
  // Zero counts as a codec found here; the next test expects a negative result when nothing is
  // shared.
  EXPECT_EQ(SelectSendPayload(session_.get(), &session_->sdp), 0);
}

TEST_F(SdpComposeTest, AnswerWithNothingInCommonListsNoPayload) {
  OfferPeer({18, 4});
  std::string body = Compose();
  EXPECT_NE(body.find("m=audio 16384 RTP/AVP\r\n"), std::string::npos) << body;
  EXPECT_EQ(body.find("a=rtpmap"), std::string::npos);
  EXPECT_LT(SelectSendPayload(session_.get(), &session_->sdp), 0);
}

TEST_F(SdpComposeTest, OptionsAnswerListsAllEvenWithPeerCodecs) {
  OfferPeer({0});
  // Both calls see the same peer list holding only payload 0: the OPTIONS answer ignores it, the
  // INVITE answer is narrowed to it.
  EXPECT_NE(Compose(kOptions).find("m=audio 16384 RTP/AVP 3 120 0 8 13 101\r\n"), std::string::npos);
  EXPECT_NE(Compose(kInvite).find("m=audio 16384 RTP/AVP 0\r\n"), std::string::npos);
}

TEST_F(SdpComposeTest, PayloadsWeCannotDescribeAreNeverListed) {
  CodecListAppend(engine.codecList, 4);
  CodecListAppend(engine.codecList, 97);
  // The line end directly after 101 is part of the search, so a 4 or 97 appended to the list would
  // make it fail.
  EXPECT_NE(Compose().find("RTP/AVP 3 120 0 8 13 101\r\n"), std::string::npos);
}

TEST_F(SdpComposeTest, SsrcLineOnlyOnceTheNetworkRuns) {
  session_->ssrc = 0xAB;
  EXPECT_EQ(Compose().find("a=x-ssrc"), std::string::npos);
  engine.netFlags = kNetReceiveStarted;
  std::string body = Compose();
  // The last 19 characters are the whole line: 9 for "a=x-ssrc:", 8 hex digits and 2 for the line
  // end. 0xAB shows that the digits are padded with zeros.
  EXPECT_EQ(body.substr(body.size() - 19), "a=x-ssrc:000000ab\r\n");
  session_->ssrc = 0xDEADBEEF;
  body = Compose();
  EXPECT_EQ(body.substr(body.size() - 19), "a=x-ssrc:deadbeef\r\n");
}

TEST_F(SdpComposeTest, MediaAddressOverrideAndSipPort) {
  session_->localAddress = Slice{11, "203.0.113.7"};
  std::string body = Compose();
  // The o= line keeps the engine's own address while c= follows the session's; the override set
  // below then replaces the address in c=.
  EXPECT_NE(body.find("o=- 1 2 IN IP4 192.168.1.5\r\n"), std::string::npos);
  EXPECT_NE(body.find("c=IN IP4 203.0.113.7\r\n"), std::string::npos);
  session_->mediaAddressOverride = "192.168.1.5";
  session_->rtpOnSipPort = 1;
  body = Compose();
  EXPECT_NE(body.find("c=IN IP4 192.168.1.5\r\n"), std::string::npos);
  EXPECT_NE(body.find("m=audio 5060 RTP/AVP"), std::string::npos);
}

TEST_F(SdpComposeTest, OriginFromTheAddressWhenNoTextIsKept) {
  engine.localIpText = Slice{0, nullptr};
  engine.localIp = inet_addr("10.1.2.3");
  EXPECT_NE(Compose().find("o=- 1 2 IN IP4 10.1.2.3\r\n"), std::string::npos);
}

TEST_F(SdpComposeTest, FileTransferOffer) {
  session_->kind = kSessionFileTransfer;
  session_->transfer.fileSize = 1234;
  std::strcpy(session_->transfer.fileName, "C:\\docs\\report.txt");
  session_->localAddress = Slice{11, "203.0.113.7"};
  engine.netFlags = kNetReceiveStarted;  // no x-ssrc line for a transfer anyway
  // The second number in o= carries the file size, and i= only the name after the last separator.
  // The same text is expected for the backslash path and the slash path.
  const char* expected =
      "v=0\r\n"
      "o=- 0 1234 IN IP4 192.168.1.5\r\n"
      "s=A File transfer\r\n"
      "i=report.txt\r\n"
      "c=IN IP4 203.0.113.7\r\n"
      "t=0 0\r\n"
      "m=data 16384 udp\r\n";
  EXPECT_EQ(Compose(), expected);
  std::strcpy(session_->transfer.fileName, "/home/ann/docs/report.txt");
  EXPECT_EQ(Compose(), expected);
}

TEST_F(SdpComposeTest, LongestTransferOfferFitsTheCapacity) {
  session_->kind = kSessionFileTransfer;
  session_->transfer.fileSize = 2147483647;
  // Fills all but the last byte of the name; that byte is still zero from SetUp and ends the
  // string.
  std::memset(session_->transfer.fileName, 'n', sizeof session_->transfer.fileName - 1);
  session_->localAddress = Slice{15, "255.255.255.255"};
  std::string body = Compose();
  // The m= line closes a transfer offer, so finding it complete shows that the longest fields did
  // not push it out.
  EXPECT_NE(body.find("\r\nm=data 16384 udp\r\n"), std::string::npos);
}

TEST_F(SdpComposeTest, AnswerHasOneLinePerOfferedLineWithAudioWhereItWas) {
  const struct {
    const char* offer;
    const char* answer;
  } cases[] = {
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=video 5002 RTP/AVP 96 97\r\na=rtpmap:96 H264/90000\r\n"
       "m=audio 5000 RTP/AVP 0\r\n",
       "m=video 0 RTP/AVP 96\r\nm=audio 16384 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000/1\r\n"},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 8\r\nm=video 5002 RTP/AVP 96\r\n"
       "a=rtpmap:96 VP8/90000\r\n",
       "m=audio 16384 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000/1\r\nm=video 0 RTP/AVP 96\r\n"},
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=video 0 RTP/AVP 31\r\nm=audio 5000 RTP/AVP 0\r\n"
       "m=application 5004 UDP/BFCP *\r\n",
       "m=video 0 RTP/AVP 31\r\nm=audio 16384 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000/1\r\n"
       "m=application 0 UDP/BFCP 0\r\n"},
      // A second audio line is turned down too: the call has one stream.
      {"v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\nm=audio 5002 RTP/AVP 8\r\n",
       "m=audio 16384 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000/1\r\nm=audio 0 RTP/AVP 8\r\n"},
  };
  // Answer lines are matched to offer lines by position. A refused line keeps its place with port
  // 0, only its first format (96 from "96 97", 0 for "*") and no attributes.
  for (const auto& c : cases) {
    PeerBody(session_.get(), c.offer);
    EXPECT_EQ(MediaPart(Compose()), c.answer) << c.offer;
  }
}

TEST_F(SdpComposeTest, DynamicPayloadsAreAnsweredByNameWithThePeersNumbers) {
  std::memset(&engine.codecList, 0, sizeof engine.codecList);
  for (int p : {3, 120, 18, 0, 8, 13, 101}) CodecListAppend(engine.codecList, p);
  PeerBody(session_.get(),
           "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 101 120 18 0 96\r\n"
           "a=rtpmap:101 opus/48000/2\r\na=rtpmap:120 speex/16000\r\na=rtpmap:18 G729/8000\r\n"
           "a=fmtp:18 annexb=yes\r\na=rtpmap:96 telephone-event/8000\r\na=fmtp:96 0-16\r\n");
  // The peer's 101 is opus and its 120 is speex, so neither matches our codecs of those numbers.
  // Telephone events are found by name under 96 and answered with that number, but with our own
  // range 0-11 instead of the peer's 0-16.
  EXPECT_EQ(MediaPart(Compose()),
            "m=audio 16384 RTP/AVP 18 0 96\r\n"
            "a=rtpmap:18 G729/8000\r\n"
            "a=fmtp:18 annexb=no\r\n"
            "a=rtpmap:0 PCMU/8000/1\r\n"
            "a=rtpmap:96 telephone-event/8000\r\n"
            "a=fmtp:96 0-11\r\n");
  // Our frame under another number is still ours.
  PeerBody(session_.get(), "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 110\r\na=rtpmap:110 RODAZ-OVO/8000/1\r\n");
  EXPECT_EQ(MediaPart(Compose()), "m=audio 16384 RTP/AVP 110\r\na=rtpmap:110 RODAZ-OVO/8000/1\r\n");
}

TEST_F(SdpComposeTest, OfferListsPlainG729AfterOurOwnFrame) {
  std::memset(&engine.codecList, 0, sizeof engine.codecList);
  for (int p : {3, 120, 18, 0, 8, 13, 101}) CodecListAppend(engine.codecList, p);
  std::string body = Compose();
  EXPECT_NE(body.find("m=audio 16384 RTP/AVP 3 120 18 0 8 13 101\r\n"), std::string::npos) << body;
  EXPECT_NE(body.find("a=rtpmap:120 RODAZ-OVO/8000/1\r\na=rtpmap:18 G729/8000\r\na=fmtp:18 annexb=no\r\n"),
            std::string::npos)
      << body;
}

TEST_F(SdpComposeTest, AnswerMirrorsThePeersDirection) {
  const struct {
    const char* attribute;
    const char* answered;  // nullptr: none
  } cases[] = {
      {"a=sendonly\r\n", "a=recvonly\r\n"},
      {"a=inactive\r\n", "a=inactive\r\n"},
      {"a=recvonly\r\n", "a=sendonly\r\n"},
      {"a=sendrecv\r\n", nullptr},
      {"", nullptr},
  };
  // Turns on the x-ssrc line, so the comparison also fixes that the direction comes before it. The
  // SSRC is zero because SetUp cleared the session.
  engine.netFlags = kNetReceiveStarted;
  for (const auto& c : cases) {
    PeerBody(session_.get(), std::string("v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 5000 RTP/AVP 0\r\n") + c.attribute);
    std::string media = MediaPart(Compose());
    std::string expected = std::string("m=audio 16384 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000/1\r\n") +
                           (c.answered ? c.answered : "") + "a=x-ssrc:00000000\r\n";
    EXPECT_EQ(media, expected) << c.attribute;
  }
  // A direction given for the whole session applies to the audio line.
  PeerBody(session_.get(), "v=0\r\nc=IN IP4 10.0.0.1\r\na=sendonly\r\nm=audio 5000 RTP/AVP 0\r\n");
  EXPECT_NE(Compose().find("a=recvonly\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zolu
