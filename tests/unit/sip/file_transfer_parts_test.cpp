// The pieces of the file-transfer protocol on their own: the datagram header,
// the acceptance rules, the bracket rule, the send window and the peer check.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/phone_engine.h"
#include "messaging/file_transfer_name.h"
#include "messaging/file_transfer_packet.h"
#include "messaging/file_transfer_socket.h"
#include "messaging/file_transfer_window.h"
#include "sip/call_control.h"

namespace zolu {
namespace {

TEST(TransferPacket, HeaderIsLittleEndianWithTypeInTheHighBits) {
  TransferHeader h{kPacketAck, 20, 0x11223344, 0x01020304, 0xA0B0C0D0, 1004};
  uint8_t b[20];
  ASSERT_EQ(EncodeTransferHeader(h, b), 20);
  const uint8_t expected[20] = {5 * 8 + 2, 20, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x04, 0x03,
                                0x02,      0x01, 0xD0, 0xC0, 0xB0, 0xA0, 0xEC, 0x03, 0, 0};
  EXPECT_EQ(std::memcmp(b, expected, 20), 0);
  TransferHeader back{};
  ASSERT_EQ(DecodeTransferHeader(b, 20, &back), 0);
  EXPECT_EQ(back.type, kPacketAck);
  EXPECT_EQ(back.transferId, 0x11223344u);
  EXPECT_EQ(back.sequence, 0x01020304u);
  EXPECT_EQ(back.offset, 0xA0B0C0D0u);
  EXPECT_EQ(back.length, 1004u);
}

TEST(TransferPacket, AcceptanceRules) {
  struct Case {
    const char* what;
    int type;
    int headerLength;
    uint32_t offset;
    uint32_t length;
    int datagram;  // bytes received
    int32_t fileSize;
    int result;
  } cases[] = {
      {"shorter than a header", kPacketProbe, 20, 0, 0, 19, 100, -1},
      {"bare probe", kPacketProbe, 20, 0, 0, 20, 100, 0},
      {"whole chunk", kPacketData, 20, 0, 100, 120, 100, 0},
      {"chunk beyond the file", kPacketData, 20, 1, 100, 120, 100, -1},
      {"cut payload", kPacketData, 20, 0, 100, 119, 100, -1},
      {"resend cut payload", kPacketResend, 20, 0, 50, 69, 100, -1},
      {"header length below 20", kPacketData, 8, 0, 50, 120, 100, -1},
      {"offset that wraps", kPacketAck, 20, 0xFFFFFFFF, 2, 20, 100, -1},
      {"end at the file size", kPacketEnd, 20, 100, 0, 20, 100, 0},
      {"ack within the file", kPacketAck, 20, 0, 100, 20, 100, 0},
      {"empty file, empty chunk", kPacketData, 20, 0, 0, 20, 0, 0},
      {"negative size", kPacketProbe, 20, 0, 0, 20, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t b[256] = {};
    TransferHeader h{c.type, 20, 7, 1, c.offset, c.length};
    EncodeTransferHeader(h, b);
    b[1] = static_cast<uint8_t>(c.headerLength);
    TransferHeader out{};
    EXPECT_EQ(AcceptTransferPacket(b, c.datagram, c.fileSize, &out), c.result);
  }
}

// A finished transfer whose slot is released at once would take its end message with it
// before the chat row has read it: with a row attached the slot waits 500 ms.
TEST(TransferEnd, ASlotWithARowWaitsForTheRowBeforeItIsFreed) {
  Guard lock(sessionLock);
  CallSession& s = sessions[7];
  FreeSession(7);
  s.inUse = 1;
  s.index = 7;
  s.kind = kSessionFileTransfer;
  ++engine.activeSessions;
  s.transfer.session = &s;
  s.transfer.rowLink = 1;
  s.transfer.failureText = "File received";
  EXPECT_EQ(EndSession(kEndNormal, &s), 1);
  EXPECT_TRUE(s.inUse);
  EXPECT_NE(s.endTime, 0u);
  EXPECT_EQ(s.transfer.rowLink & 2, 2u);
  EXPECT_STREQ(s.transfer.failureText, "File received");
  // Its time come, the slot goes.
  EXPECT_EQ(EndSession(kEndNormal, &s), 0);
  EXPECT_FALSE(s.inUse);

  // Without a row nothing waits.
  s.inUse = 1;
  s.index = 7;
  s.kind = kSessionFileTransfer;
  ++engine.activeSessions;
  EXPECT_EQ(EndSession(kEndNormal, &s), 0);
  EXPECT_FALSE(s.inUse);
}

TEST(TransferName, BracketRule) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"report.doc", "report[1].doc"},
      {"report[1].doc", "report[2].doc"},
      {"report[9].doc", "report[10].doc"},
      {"notes", "notes[1]"},
      {"notes[4]", "notes[5]"},
      {".profile", ".profile[1]"},
      {"a.tar.gz", "a.tar[1].gz"},
      {"a[x].txt", "a[x][1].txt"},
      {"a[1]b.txt", "a[1]b[1].txt"},
      {"a[].txt", "a[][1].txt"},
      {"a[1].txt.bak", "a[1].txt[1].bak"},
      {"big[1234567890].txt", "big[1234567890][1].txt"},
  };
  for (const Case& c : cases) {
    char out[256];
    ASSERT_GT(NextBracketName(c.in, out, sizeof out), 0) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  std::string longest(254, 'n');
  char out[256];
  EXPECT_EQ(NextBracketName(longest.c_str(), out, sizeof out), -1);
}

TEST(TransferName, OfferedNameLimits) {
  char out[kTransferNameSize];
  std::string name255(255, 'a');
  EXPECT_EQ(SafeReceivedName(name255.c_str(), out), 255);
  std::string name256(256, 'a');
  EXPECT_EQ(SafeReceivedName(name256.c_str(), out), -1);
  // A long directory part is cut away before the length counts.
  std::string deep = std::string(300, 'd') + "\\short.txt";
  EXPECT_EQ(SafeReceivedName(deep.c_str(), out), 9);
  EXPECT_STREQ(out, "short.txt");
  EXPECT_EQ(SafeReceivedName("ok\x7f", out), -1);
  EXPECT_EQ(SafeReceivedName(nullptr, out), -1);
}

class SendWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&t_), 0, sizeof t_);
    t_.lock = &lock_;
    InitSendWindow(t_);
  }
  // Opens the window to n chunks by acknowledging chunks sent for that purpose.
  void GrowTo(uint32_t n) {
    uint32_t offset = 900000;
    while (t_.window < n) {
      ASSERT_TRUE(TakeSendEntry(t_, offset, 1, now_));
      ASSERT_EQ(ReleaseAckedEntry(t_, offset, 1, now_), 1);
      ++offset;
    }
  }
  FileTransfer t_;
  CriticalSection lock_;
  uint32_t now_ = 1000;
};

TEST_F(SendWindowTest, StartsWithTwoCreditsAndGrowsByOnePerAck) {
  EXPECT_EQ(t_.credits, 2);
  EXPECT_TRUE(TakeSendEntry(t_, 0, 1004, now_));
  EXPECT_TRUE(TakeSendEntry(t_, 1004, 1004, now_));
  EXPECT_FALSE(TakeSendEntry(t_, 2008, 1004, now_));
  EXPECT_EQ(t_.credits, 0);
  EXPECT_EQ(ReleaseAckedEntry(t_, 0, 1004, now_ + 3), 1);
  EXPECT_EQ(t_.window, 3u);
  EXPECT_EQ(t_.credits, 2);
  EXPECT_EQ(t_.bytesAcked, 1004u);
  EXPECT_EQ(InFlightCount(t_), 1);
}

TEST_F(SendWindowTest, AckWithAnotherLengthOrOffsetIsIgnored) {
  ASSERT_TRUE(TakeSendEntry(t_, 0, 1004, now_));
  EXPECT_EQ(ReleaseAckedEntry(t_, 0, 1000, now_), 0);
  EXPECT_EQ(ReleaseAckedEntry(t_, 1004, 1004, now_), 0);
  EXPECT_EQ(t_.credits, 1);
  EXPECT_EQ(t_.bytesAcked, 0u);
  EXPECT_EQ(InFlightCount(t_), 1);
  // The same Ack twice releases once.
  EXPECT_EQ(ReleaseAckedEntry(t_, 0, 1004, now_), 1);
  EXPECT_EQ(ReleaseAckedEntry(t_, 0, 1004, now_), 0);
  EXPECT_EQ(t_.bytesAcked, 1004u);
}

TEST_F(SendWindowTest, ThreeLaterAcksMarkAChunkLostForAnImmediateResend) {
  GrowTo(8);
  for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(TakeSendEntry(t_, i * 1004, 1004, now_));
  ResendItem items[8];
  EXPECT_EQ(ReleaseAckedEntry(t_, 1 * 1004, 1004, now_ + 1), 1);
  EXPECT_EQ(ReleaseAckedEntry(t_, 2 * 1004, 1004, now_ + 1), 1);
  EXPECT_EQ(CollectResends(t_, now_ + 1, items, 8), 0);  // two later Acks: maybe reordered
  EXPECT_EQ(ReleaseAckedEntry(t_, 3 * 1004, 1004, now_ + 1), 1);
  ASSERT_EQ(CollectResends(t_, now_ + 1, items, 8), 1);
  EXPECT_EQ(items[0].offset, 0u);
  EXPECT_EQ(t_.lostEntries, 0u);
  // The resent chunk now counts as the latest send: an Ack of the chunk sent
  // before it does not mark it again.
  EXPECT_EQ(ReleaseAckedEntry(t_, 4 * 1004, 1004, now_ + 2), 1);
  EXPECT_EQ(CollectResends(t_, now_ + 2, items, 8), 0);
  EXPECT_EQ(ReleaseAckedEntry(t_, 0, 1004, now_ + 3), 1);
  EXPECT_EQ(InFlightCount(t_), 0);
}

TEST_F(SendWindowTest, UnansweredChunkIsResentAfterItsDeadlineAndTheWindowHalves) {
  GrowTo(16);
  uint32_t windowBefore = t_.window;
  ASSERT_TRUE(TakeSendEntry(t_, 0, 1004, now_));
  uint32_t timeout = ResendTimeout(t_);
  EXPECT_GE(timeout, kMinResendMs);
  ResendItem items[4];
  EXPECT_EQ(CollectResends(t_, now_ + timeout - 1, items, 4), 0);
  EXPECT_GT(NextResendIn(t_, now_ + timeout - 1, 500), 0);
  EXPECT_EQ(NextResendIn(t_, now_ + timeout, 500), 0);
  ASSERT_EQ(CollectResends(t_, now_ + timeout, items, 4), 1);
  EXPECT_EQ(t_.window, windowBefore / 2);
  EXPECT_EQ(t_.credits, static_cast<int32_t>(t_.window) - 1);
  // The next deadline backs off: not due again after one time-out.
  EXPECT_EQ(CollectResends(t_, now_ + 2 * timeout, items, 4), 0);
  // Karn: the Ack of a resent chunk does not time the round trip.
  uint32_t average = t_.rttAverage;
  EXPECT_EQ(ReleaseAckedEntry(t_, 0, 1004, now_ + 3000), 1);
  EXPECT_EQ(t_.rttAverage, average);
}

TEST_F(SendWindowTest, FirstTimeoutBeforeAnyRoundTripIsOneSecond) {
  EXPECT_EQ(ResendTimeout(t_), kFirstResendMs);
  ASSERT_TRUE(TakeSendEntry(t_, 0, 10, now_));
  ASSERT_EQ(ReleaseAckedEntry(t_, 0, 10, now_ + 100), 1);
  // 100 ms measured: average 100, deviation 50, time-out 100 + 4 x 50.
  EXPECT_EQ(ResendTimeout(t_), 300u);
}

TEST_F(SendWindowTest, WindowStopsAtItsLimit) {
  GrowTo(kMaxWindow);
  EXPECT_EQ(t_.window, kMaxWindow);
  uint32_t taken = 0;
  while (TakeSendEntry(t_, taken * 10, 10, now_)) ++taken;
  EXPECT_EQ(taken, kMaxWindow);
  EXPECT_EQ(ReleaseAckedEntry(t_, 0, 10, now_), 1);
  EXPECT_EQ(t_.window, kMaxWindow);
  EXPECT_EQ(t_.credits, 1);
}

class PeerCheckTest : public testing::Test {
 protected:
  void SetUp() override { std::memset(static_cast<void*>(&s_), 0, sizeof s_); }
  TransferHeader From(uint32_t id) {
    TransferHeader h{};
    h.type = kPacketProbe;
    h.transferId = id;
    return h;
  }
  CallSession s_;
  const uint32_t a_ = htonl(0x7F000001);
  const uint32_t b_ = htonl(0x7F000002);
  const uint32_t c_ = htonl(0x7F000003);
};

// Before it knows the sender, the receiver takes a datagram only from the
// address the offer's SDP named or the INVITE came from, any port.
TEST_F(PeerCheckTest, ReceiverLearnsOnlyFromTheOfferingMachine) {
  struct Case {
    const char* what;
    uint32_t sdpIp, inviteIp, from;
    int result;
  } cases[] = {
      {"the SDP's address", a_, b_, a_, 0},
      {"the INVITE's source", a_, b_, b_, 0},
      {"a third address", a_, b_, c_, -1},
      {"no addresses known", 0, 0, a_, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(static_cast<void*>(&s_), 0, sizeof s_);
    s_.peerRtpIp = c.sdpIp;
    s_.peerRtpPort = 5000;
    s_.peerMediaIp = c.sdpIp;
    s_.peerIp = c.inviteIp;
    EXPECT_EQ(CheckTransferPeer(&s_, From(0), c.from, 6001, true), c.result);
    EXPECT_EQ(s_.peerRtpIp, c.result == 0 ? c.from : c.sdpIp);
  }
}

TEST_F(PeerCheckTest, ReceiverLearnsTheFirstSenderAndThenHoldsToIt) {
  s_.peerRtpIp = a_;
  s_.peerRtpPort = 5000;  // from the SDP
  s_.peerMediaIp = a_;
  s_.peerIp = b_;  // the INVITE came from the sender's public address
  EXPECT_EQ(CheckTransferPeer(&s_, From(77), c_, 6000, true), -1);
  EXPECT_EQ(s_.transferId, 0u);
  EXPECT_EQ(CheckTransferPeer(&s_, From(77), b_, 6000, true), 0);
  EXPECT_EQ(s_.peerRtpIp, b_);  // the sender's public address
  EXPECT_EQ(s_.peerRtpPort, 6000);
  EXPECT_EQ(s_.transferId, 77u);
  struct Case {
    uint32_t id;
    uint32_t ip;
    uint16_t port;
    int result;
  } cases[] = {{77, b_, 6000, 0}, {77, a_, 6000, -1}, {77, b_, 6001, -1}, {78, b_, 6000, -1}, {0, b_, 6000, -1}};
  for (const Case& c : cases) EXPECT_EQ(CheckTransferPeer(&s_, From(c.id), c.ip, c.port, true), c.result);
  EXPECT_EQ(s_.peerRtpIp, b_);
}

TEST_F(PeerCheckTest, SenderTakesTheReceiversEarlyProbeUntilStarted) {
  s_.transferId = 1234;
  s_.peerRtpIp = a_;
  s_.peerRtpPort = 5000;
  // A foreign identifier from another address before the start is dropped ...
  EXPECT_EQ(CheckTransferPeer(&s_, From(99), b_, 7000, false), -1);
  // ... but the receiver's early Probe (identifier 0) teaches its public address;
  // the sender goes on under its own identifier.
  EXPECT_EQ(CheckTransferPeer(&s_, From(0), b_, 7000, false), 0);
  EXPECT_EQ(s_.peerRtpIp, b_);
  EXPECT_EQ(s_.peerRtpPort, 7000);
  EXPECT_EQ(s_.transferId, 1234u);
}

TEST_F(PeerCheckTest, EarlyProbeAfterTheReceiverLearnedTheSenderKeepsBothInStep) {
  // The receiver took the sender's identifier from its first Probe; its own early
  // Probe (identifier 0, sent before that) reaches the sender afterwards, and its
  // answer to the sender's Probe is lost. What the sender sends next must still pass.
  CallSession receiver;
  std::memset(static_cast<void*>(&receiver), 0, sizeof receiver);
  receiver.peerMediaIp = b_;
  s_.transferId = 1234;
  s_.peerRtpIp = a_;
  s_.peerRtpPort = 5000;
  ASSERT_EQ(CheckTransferPeer(&receiver, From(1234), b_, 7000, true), 0);
  ASSERT_EQ(CheckTransferPeer(&s_, From(0), a_, 5000, false), 0);
  EXPECT_EQ(CheckTransferPeer(&receiver, From(s_.transferId), b_, 7000, true), 0);
}

TEST_F(PeerCheckTest, StartedSenderDropsStrangers) {
  s_.transferId = 1234;
  s_.peerRtpIp = a_;
  s_.peerRtpPort = 5000;
  s_.transfer.stateFlags = kTransferStarted;
  EXPECT_EQ(CheckTransferPeer(&s_, From(0), b_, 7000, false), -1);
  EXPECT_EQ(CheckTransferPeer(&s_, From(1234), b_, 5000, false), -1);
  EXPECT_EQ(CheckTransferPeer(&s_, From(1234), a_, 5000, false), 0);
  EXPECT_EQ(s_.peerRtpIp, a_);
}

}  // namespace
}  // namespace zolu
