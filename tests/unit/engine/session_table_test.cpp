/*
 * Exercises the fixed table of call sessions, the call log lines posted through the notifier, the
 * string pool and user name cleaning. Sessions and counters are globals, so the fixture zeroes
 * them and installs a recorder before each of its tests. A refused incoming request shows up in
 * two places, the busy-answer callback and a recorded log line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "engine/string_pool.h"

namespace zolu {
namespace {

// Keeps each call log line as header, a bar, then text, so tests can split it at the bar; the
// other notifications are ignored. Both parts are built from pointer and length, as the text need
// not end at a NUL.
class LogRecorder : public UiNotifier {
 public:
  std::vector<std::string> lines;
  void ShowCallStatus(CallSession*, const char*, int, int) override {}
  void OnRingState(int) override {}
  void OnRingStopped() override {}
  void RefreshCallList() override {}
  void KeepChatsAlive() override {}
  void ForceReplyTo(int, int, void*) override {}
  void AddCallLogLine(int length, const char* text, int headerLength, const char* header) override {
    lines.push_back(std::string(header, headerLength) + "|" + std::string(text, length));
  }
  void DeliverChatRecord(ConversationRecord*, const char*, int) override {}
  int ShowMessage(void*, const char*, const char*, int) override { return 0; }
  void FatalMessage(const char*, const char*, int) override {}
  void ShowLevels(int, int, int) override {}
  void PutNumber(const char*, int) override {}
  void OnHandsetKey(int) override {}
  void OnHandsetHook(int) override {}
};

class SessionTableTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    engine.activeSessions = 0;
    engine.shuttingDown = 0;
    engine.sessionSerial = 0;
    SetNotifier(&recorder);
  }
  void TearDown() override {
    // The recorder dies with the fixture, so it has to be unregistered here or the global notifier
    // would be left pointing at a destroyed object.
    SetNotifier(nullptr);
    SetBusyAnswer(nullptr);
  }
  LogRecorder recorder;
};

int g_busyAnswers = 0;
void CountBusy(const SipMessage*) { ++g_busyAnswers; }

TEST_F(SessionTableTest, TwentyFirstAllocationFailsAndAReceivedRequestIsRefused) {
  for (int i = 0; i < kSessionSlots; ++i) {
    ASSERT_EQ(AllocSession(nullptr), i);
    // Serials start at 1 because SetUp puts the counter at 0 and the first allocation already
    // shows the raised value.
    EXPECT_EQ(sessions[i].serial, static_cast<uint32_t>(i + 1));
  }
  EXPECT_EQ(engine.activeSessions, 20);
  EXPECT_EQ(AllocSession(nullptr), -1);
  EXPECT_TRUE(recorder.lines.empty()) << "a user action gets no missed-call line";

  g_busyAnswers = 0;
  SetBusyAnswer(CountBusy);
  static SipMessage invite;
  std::memset(static_cast<void*>(&invite), 0, sizeof invite);
  static const char from[] = "sip:alice@127.0.0.1";
  invite.from.uri.whole.text = from;
  // The length leaves out the terminating NUL, which would otherwise land in the logged header.
  invite.from.uri.whole.length = sizeof from - 1;
  // The message argument makes the difference: with the table full, a null one just fails, while a
  // real request is also answered busy and logged as missed.
  EXPECT_EQ(AllocSession(&invite), -1);
  EXPECT_EQ(g_busyAnswers, 1);
  ASSERT_EQ(recorder.lines.size(), 1u);
  EXPECT_NE(recorder.lines[0].find("sip:alice@127.0.0.1\r\n|Missed call"), std::string::npos) << recorder.lines[0];

  FreeSession(7);
  EXPECT_EQ(engine.activeSessions, 19);
  EXPECT_EQ(sessions[7].inUse, 0);
  // Slot 7 is the one free place in a full table, so the next allocation must find it there.
  EXPECT_EQ(AllocSession(nullptr), 7);
}

TEST_F(SessionTableTest, ShutdownRefusesSlotsAndFreeingTwiceIsHarmless) {
  int slot = AllocSession(nullptr);
  ASSERT_GE(slot, 0);
  FreeSession(slot);
  // The second call must not lower the count again, which would leave it at -1 and let the table's
  // bookkeeping drift.
  FreeSession(slot);
  EXPECT_EQ(engine.activeSessions, 0);
  engine.shuttingDown = 1;
  EXPECT_EQ(AllocSession(nullptr), -1);
}

TEST(StringPool, AppendsUpToTheUsableSizeAndLeavesTheSliceOnFailure) {
  static StringPool pool;
  std::memset(&pool, 0, sizeof pool);
  std::string big(5110, 'x');
  Slice a{};
  ASSERT_EQ(PoolAppend(pool, a, big.data(), 5110), 0);  // 5110 + NUL = 5111 exactly
  EXPECT_EQ(pool.used, 5111u);
  EXPECT_EQ(a.length, 5110);
  EXPECT_EQ(a.text[5110], 0);

  std::memset(&pool, 0, sizeof pool);
  // The slice starts with known content so the checks below can tell that a refused append changed
  // neither it nor the pool's fill level.
  Slice b{3, "abc"};
  EXPECT_EQ(PoolAppend(pool, b, big.data(), 5111), -1);  // would reach 5112
  EXPECT_EQ(b.length, 3);
  EXPECT_STREQ(b.text, "abc");
  EXPECT_EQ(pool.used, 0u);
}

TEST(UserName, NonPortableCharactersBecomeUnderscores) {
  // The umlaut is two bytes in UTF-8 and each becomes its own underscore, so the name keeps its
  // byte length and can be rewritten in place. The blank is replaced too, while the dot and the
  // existing underscore stay.
  char name[] = "J\xc3\xa4n Doe.x_1";
  SanitiseUserName(name);
  EXPECT_STREQ(name, "J__n_Doe.x_1");
}

TEST_F(SessionTableTest, CallLogLineHeaderAndTrailingBlanks) {
  static CallSession s;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.outgoing = 1;
  s.target = Slice{3, "123"};
  // All 7 characters are passed, and the trailing blanks, CR and LF are stripped down to "hi".
  PostCallLogLine(7, "hi \r\n  ", nullptr, &s);
  PostCallLogLine(2, "  ", nullptr, &s);  // two characters are never stripped
  PostCallLogLine(5, "quiet", nullptr, nullptr);  // no session and no message: nothing
  ASSERT_EQ(recorder.lines.size(), 2u);
  const std::string& l = recorder.lines[0];
  ASSERT_GE(l.size(), 12u);
  // The header is two blanks, a time with colons at 4 and 7, two blanks, then the address from
  // position 12. The digits change from run to run, so they are not compared. The bare target
  // "123" gains its "sip:" prefix in the header.
  EXPECT_EQ(l.substr(0, 2), "  ");
  EXPECT_EQ(l[4], ':');
  EXPECT_EQ(l[7], ':');
  EXPECT_EQ(l.substr(10), "  sip:123\r\n|hi");
  EXPECT_EQ(recorder.lines[1].substr(recorder.lines[1].find('|')), "|  ");
}

TEST_F(SessionTableTest, MissedCallHeaderKeepsFiftyCharactersOfTheUri) {
  static SipMessage m;
  std::memset(static_cast<void*>(&m), 0, sizeof m);
  std::string uri = "sip:" + std::string(76, 'a');
  m.from.uri.whole.text = uri.c_str();
  m.from.uri.whole.length = static_cast<int>(uri.size());
  PostCallLogLine(11, "Missed call", &m, nullptr);
  ASSERT_EQ(recorder.lines.size(), 1u);
  std::string header = recorder.lines[0].substr(0, recorder.lines[0].find('|'));
  // The URI is 4 + 76 = 80 characters; the header keeps "sip:" and 46 letters, and the line end
  // still follows the cut.
  EXPECT_EQ(header.substr(12), uri.substr(0, 50) + "\r\n");
}

}  // namespace
}  // namespace zolu
