// Sending a session's buffer: retransmission intervals, send counts, the give-up
// on the last send, the MESSAGE re-aim at the registrar and the shutdown cut.
#include <string>
#include <vector>

#include "engine/notifier.h"
#include "sip/digest.h"
#include "sip/sip_parser.h"
#include "support/engine_harness.h"
#include "unit/sip/composer_test_support.h"

namespace zolu::test {
namespace {

// The console's notification lines, and the chat context a route reset names.
class Recorder final : public testing_support::Recorder {
 public:
  // The base still records the text line; the pointer is kept beside it so that a test can check
  // which chat was named.
  void ForceReplyTo(int code, int size, void* context) override {
    testing_support::Recorder::ForceReplyTo(code, size, context);
    contexts.push_back(context);
  }
  std::vector<void*> contexts;
};

class SendTest : public ComposerFixture {
 protected:
  // Tests that loop over cases call SetUp and TearDown by hand for each case, while gtest calls
  // the pair around the whole body as well. Such a loop therefore ends with an extra SetUp, which
  // leaves gtest's own TearDown a live fixture to take down.
  void SetUp() override {
    ComposerFixture::SetUp();
    SetNotifier(&recorder_);
  }
  // The recorder is a member of this fixture, so the notifier must be unset before the fixture
  // goes away.
  void TearDown() override {
    SetNotifier(nullptr);
    ComposerFixture::TearDown();
  }

  // Puts the session just before its first send. The count in sends includes that first one: with
  // 6, five repeats follow. The buffer holds a stub request, since these tests look at when and
  // how often it goes out, not at its text.
  void Arm(int state, int txState, int sends) {
    s_->state = state;
    s_->txState = txState;
    s_->retransmitsLeft = sends;
    std::strcpy(s_->sendBuffer, "OPTIONS sip:x SIP/2.0\r\n\r\n");
    s_->sendLength = static_cast<int>(std::strlen(s_->sendBuffer));
  }

  // The first send, then what the supervision thread does on its ticks: resend
  // when nextRetransmit has passed while sends are left. Returns the offsets of
  // the sends from the first one.
  std::vector<uint32_t> Drive(uint32_t shutdownAfterMs = 0) {
    std::vector<uint32_t> at;
    uint32_t start = engine.nowMs;
    SendSessionBuffer(s_);
    at.push_back(0);
    // The loop ends when the session gives up, has no sends left or has nothing scheduled. The
    // bound of 50 keeps a session that never gives up from hanging the test.
    while (s_->inUse && s_->retransmitsLeft > 0 && s_->nextRetransmit && at.size() < 50) {
      // The fake clock moves in steps of 250 ms, so an offset is exact only if the interval under
      // test is a multiple of 250.
      engine.nowMs += 250;
      // Only the flag is set here; a repeat already scheduled keeps its time, and the next send is
      // the first to see the shutdown.
      if (shutdownAfterMs && engine.nowMs - start >= shutdownAfterMs) engine.shuttingDown = 1;
      if (engine.nowMs < s_->nextRetransmit) continue;
      SendSessionBuffer(s_);
      at.push_back(engine.nowMs - start);
    }
    return at;
  }

  // Empties the peer's socket while counting, so a second call would count only what arrived
  // since.
  int CountReceived() {
    int n = 0;
    while (!Received(50).empty()) ++n;
    return n;
  }

  Recorder recorder_;
};

// Builds the expected offsets: Every(1500, 1500, 6) gives 0, 1500, 3000, 4500, 6000, 7500. The
// first send is at 0, and first is the gap before the second one.
std::vector<uint32_t> Every(uint32_t first, uint32_t interval, int sends) {
  std::vector<uint32_t> at{0};
  for (int i = 1; i < sends; ++i) at.push_back(i == 1 ? first : at.back() + interval);
  return at;
}

TEST_F(SendTest, IntervalsAndSendCounts) {
  // The interval depends on the kind of transaction, and for REGISTER on the registration flags
  // too: 3000 ms when logging in, 1500 ms when logging out.
  struct Case {
    const char* name;
    int state;
    int txState;
    int sends;
    uint32_t registrationFlags;
    uint32_t interval;
  } cases[] = {
      {"INVITE", kInvite, kTxInviteSent, 6, 0, 1500},
      {"BYE", kBye, kTxAwaitResponse, 4, 0, 2000},
      {"CANCEL", kCancel, kTxAwaitResponse, 4, 0, 2000},
      {"MESSAGE", kMessage, kTxAwaitResponse, 4, 0, 3000},
      {"REGISTER", kRegister, kTxAwaitResponse, 10, kRegFirstLogin, 3000},
      {"REGISTER logging out", kRegister, kTxAwaitResponse, 3, kRegLoggingOut, 1500},
      {"200 answering INVITE", 200, kTxFinalRepeat, 5, 0, 2000},
  };
  for (const Case& k : cases) {
    SetUp();
    engine.registrationFlags = k.registrationFlags;
    Arm(k.state, k.txState, k.sends);
    EXPECT_EQ(Drive(), Every(k.interval, k.interval, k.sends)) << k.name;
    // The datagrams are counted as well as the offsets, because Drive notes an offset whether or
    // not anything reached the wire.
    EXPECT_EQ(CountReceived(), k.sends) << k.name;
    EXPECT_EQ(s_->inUse, 0) << k.name << ": the last send ends the transaction";
    TearDown();
  }
  SetUp();
}

TEST_F(SendTest, InviteTimesOutAfterSevenAndAHalfSeconds) {
  s_->outgoing = 1;
  s_->target = Text("sip:bob@zolu.test");
  Arm(kInvite, kTxInviteSent, 6);
  std::vector<uint32_t> at = Drive();
  ASSERT_EQ(at.size(), 6u);
  // Six sends leave five gaps of 1500 ms, and the give-up comes with the sixth send, without
  // another interval of waiting.
  EXPECT_EQ(at.back(), 7500u);
  EXPECT_EQ(recorder_.Count("log "), 1);
  EXPECT_TRUE(recorder_.Has("log Connection timed out"));
}

TEST_F(SendTest, RegisterTimeOutSchedulesTheRetry) {
  engine.clockSeconds = 500;
  engine.registrationFlags = kRegFirstLogin;
  s_->outgoing = 1;
  s_->target = Text("zolu.test");
  Arm(kRegister, kTxAwaitResponse, 10);
  std::vector<uint32_t> at = Drive();
  // Ten sends leave nine gaps of 3000 ms, which makes 27000.
  EXPECT_EQ(at.back(), 27000u);
  // The retry is set in clockSeconds, not in nowMs: 500 plus 1200 seconds. Drive itself moves only
  // nowMs.
  EXPECT_EQ(engine.registrationRetry, 1700u);
  EXPECT_EQ(s_->inUse, 0);
  EXPECT_TRUE(recorder_.Has("log Unable to register with Zolu network: Connection timed out"));
}

// A provisional response stopped the INVITE's repeats: one more send of the
// buffer goes out and nothing is scheduled or given up.
TEST_F(SendTest, NoRetransmissionWithoutTransaction) {
  Arm(kAck, kTxNone, 3);
  // A stale time is planted so that the check below proves the send clears it.
  s_->nextRetransmit = 12345;
  EXPECT_EQ(SendSessionBuffer(s_), 1);
  EXPECT_EQ(s_->retransmitsLeft, 0);
  EXPECT_EQ(s_->nextRetransmit, 0u);
  EXPECT_EQ(s_->inUse, 1);
  EXPECT_EQ(CountReceived(), 1);

  // With a transaction state but no sends left, the buffer still goes out and the session
  // survives: giving up belongs to the send that uses up the last count, not to a count that is
  // already zero.
  Arm(kInvite, kTxAwaitResponse, 0);
  SendSessionBuffer(s_);
  EXPECT_EQ(s_->inUse, 1);
  EXPECT_EQ(recorder_.Count("log "), 0);
}

// Shutting down: at most 4 further sends, 1 s apart.
TEST_F(SendTest, ShutdownCutsToFourSendsOneSecondApart) {
  engine.registrationFlags = kRegLoggingIn;
  Arm(kRegister, kTxAwaitResponse, 10);
  std::vector<uint32_t> at = Drive(1000);
  // The flag goes up at 1000, but the repeat due at 3000 keeps its time. That send cuts the
  // remaining count to 4 and the interval to 1000, so the last one leaves at 7000 instead of
  // 27000.
  std::vector<uint32_t> expected{0, 3000, 4000, 5000, 6000, 7000};
  EXPECT_EQ(at, expected);
  EXPECT_EQ(s_->inUse, 0);
}

TEST_F(SendTest, ShutdownShortensTheIntervalOfFewSends) {
  engine.shuttingDown = 1;
  Arm(kBye, kTxAwaitResponse, 4);
  // Four sends are already within the shutdown limit, so the count stays and only the interval
  // drops, from 2000 to 1000.
  EXPECT_EQ(Drive(), Every(1000, 1000, 4));
}

// A MESSAGE whose first send got no answer goes to the registrar, and the chat
// forgets its direct route (not while shutting down).
TEST_F(SendTest, MessageIsReaimedAtTheRegistrar) {
  for (int shutting : {0, 1}) {
    SetUp();
    int registrar = UdpOpen(htonl(0x7f000002), 0);
    ASSERT_GE(registrar, 0);
    engine.registrationRefresh = 3000;
    engine.registrarIp = htonl(0x7f000002);
    engine.registrarPort = UdpLocalPort(registrar);
    engine.shuttingDown = shutting;
    // A made-up address: it is only stored and compared here, never read through.
    auto* chat = reinterpret_cast<ConversationRecord*>(0x1000);
    s_->chatContext = chat;
    Arm(kMessage, kTxAwaitResponse, 4);

    SendSessionBuffer(s_);
    EXPECT_FALSE(Received().empty());
    EXPECT_TRUE(recorder_.contexts.empty());
    // Jumping to the due time makes the next call the first repeat, the one that changes the
    // destination.
    engine.nowMs = s_->nextRetransmit;
    SendSessionBuffer(s_);
    EXPECT_TRUE(NothingReceived());
    char buffer[256];
    EXPECT_GT(UdpReceiveFrom(registrar, buffer, sizeof buffer, nullptr, nullptr, 500), 0);
    // The session's own peer address is rewritten, so later repeats go to the registrar too.
    EXPECT_EQ(s_->peerIp, engine.registrarIp);
    EXPECT_EQ(s_->peerSipPort, engine.registrarPort);
    if (shutting) {
      EXPECT_TRUE(recorder_.contexts.empty());
    } else {
      EXPECT_EQ(recorder_.Count("force reply-to 5 1516"), 1);
      ASSERT_EQ(recorder_.contexts.size(), 1u);
      EXPECT_EQ(recorder_.contexts[0], chat);
    }
    UdpClose(registrar);
    // The recorder outlives the hand-made SetUp and TearDown, so the lines of the first round
    // would otherwise be counted in the second.
    recorder_.contexts.clear();
    recorder_.events.clear();
    TearDown();
  }
  SetUp();
}

// A refusal bound to a session repeats from its buffer: first after 1 s, then
// 1.5 s for 480 and 2 s for the others, four repeats in all.
TEST_F(SendTest, CannedRefusalRepeatsUntilGivenUp) {
  static const char kFrom[] = "From: <sip:bob@zolu.test>;tag=b1";
  static const char kTo[] = "To: <sip:alice@zolu.test>";
  static const char kCSeq[] = "CSeq: 5 INVITE";
  for (int code : {480, 603}) {
    SetUp();
    SipMessage invite{};
    invite.from.line = Tok(kFrom);
    invite.to.line = Tok(kTo);
    invite.to.uri.whole = Tok("sip:alice@zolu.test");
    invite.cseqLine = Tok(kCSeq);
    invite.callId = Tok("c-1");
    invite.sourceIp = Loopback();
    invite.sourcePort = htons(peerPort_);
    s_->state = code;
    s_->txState = kTxFinalRepeat;
    s_->localTag = Text("t4g5");
    // SendCanned sends the first copy itself and leaves four repeats armed, which is why five
    // datagrams are expected below.
    EXPECT_EQ(SendCanned(code, &invite, s_), 0);
    EXPECT_EQ(s_->retransmitsLeft, 4);
    EXPECT_EQ(s_->deadline, engine.nowMs + 5000);
    EXPECT_EQ(s_->nextRetransmit, engine.nowMs + 1000);
    uint32_t start = engine.nowMs;
    std::vector<uint32_t> at;
    while (s_->inUse && s_->retransmitsLeft > 0) {
      // The clock jumps straight to each due time, so the offsets are exact: 1000, 2500, 4000,
      // 5500 for 480 and 1000, 3000, 5000, 7000 for 603.
      engine.nowMs = s_->nextRetransmit;
      SendSessionBuffer(s_);
      at.push_back(engine.nowMs - start);
    }
    uint32_t step = code == 480 ? 1500 : 2000;
    std::vector<uint32_t> expected{1000, 1000 + step, 1000 + 2 * step, 1000 + 3 * step};
    EXPECT_EQ(at, expected) << code;
    EXPECT_EQ(CountReceived(), 5) << code;
    EXPECT_EQ(s_->inUse, 0) << code;
    TearDown();
  }
  SetUp();
}

// What SendSessionMessage puts on the wire is the composed message, to the peer.
TEST_F(SendTest, SessionMessagesReachThePeer) {
  UseDefaultCodecs();
  OutgoingInvite();
  s_->state = kInvite;
  s_->txState = kTxInviteSent;
  s_->retransmitsLeft = 6;
  std::string invite = SipFixture("invite_outgoing.sip");
  // The result is the number of bytes sent, and this first send already takes one from the six and
  // schedules the next.
  EXPECT_EQ(SendSessionMessage(kInvite, kSendRequest, s_, nullptr), static_cast<int>(invite.size()));
  EXPECT_EQ(Received(), invite);
  EXPECT_EQ(s_->retransmitsLeft, 5);
  EXPECT_EQ(s_->nextRetransmit, engine.nowMs + 1500);
}

TEST_F(SendTest, RingingReachesTheCaller) {
  static SipMessage request;
  std::string text = SipFixture("received_invite_three_via.sip");
  // The datagram is given the test peer as its source, whatever its text says, so the response can
  // be read from the peer's socket.
  ASSERT_GT(LoadSipDatagram(&request, text.data(), static_cast<int>(text.size()), Loopback(), htons(peerPort_)), 0);
  ASSERT_EQ(ParseSipMessage(&request), 0);
  s_->localTag = Text("k3y9");
  s_->state = 180;
  s_->txState = kTxRinging;
  EXPECT_GT(SendSessionMessage(180, kSendResponse, s_, &request), 0);
  EXPECT_EQ(Received(), SipFixture("response_180_ringing.sip"));
  // A provisional response is sent once; nothing is scheduled to repeat it.
  EXPECT_EQ(s_->nextRetransmit, 0u);

  // A composer's refusal sends nothing.
  EXPECT_EQ(SendSessionMessage(486, kSendResponse, s_, &request), -1);
  EXPECT_TRUE(NothingReceived());
  SipMessage noChallenge{};
  // An empty message carries no challenge to answer, so composing with credentials fails with its
  // own code, -2, and nothing is sent.
  EXPECT_EQ(SendSessionMessage(kRegister, kSendRequestWithCredentials, s_, &noChallenge), -2);
  EXPECT_TRUE(NothingReceived());
}

}  // namespace
}  // namespace zolu::test
