// The handset's hook and keys in the windowed phone: events arrive on the
// handset's thread, the notifier sorts out bounce and posts, and the main
// window answers, ends, clears and types on its own thread.
#include "platform/clock.h"
#include "ui/windows/handset_link.h"
#include "ui/windows/shell_notifier.h"
#include "unit/ui/windows/windows_fixture.h"

namespace zolu::test {
namespace {

uint32_t g_now = 50000;
uint32_t Now() { return g_now; }

class HandsetWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SetTickSource(Now);
    hook(1);  // whatever the last test left: the receiver rests
    requests() = Requests{};
  }
  void TearDown() override {
    SetTickSource(nullptr);
    MainWindowTest::TearDown();
  }
  // As the handset thread reports them; time moves on past any bounce.
  void hook(int onHook) {
    g_now += 100;
    shellNotifier().OnHandsetHook(onHook);
    Pump();
  }
  void handsetKey(char c) {
    shellNotifier().OnHandsetKey(c);
    Pump();
  }
};

TEST_F(HandsetWindowTest, LiftedWithoutACallTheKeysDialTheNumber) {
  type("555");
  hook(0);
  EXPECT_EQ(number(), "") << "lifting clears the number box";
  for (char c : std::string("4233#")) handsetKey(c);
  EXPECT_EQ(number(), "4233");
  EXPECT_EQ(requests().dialled, std::vector<std::string>{"4233"});
}

TEST_F(HandsetWindowTest, KeysOnHookAreIgnored) {
  handsetKey('7');
  EXPECT_EQ(number(), "");
  EXPECT_TRUE(requests().dialled.empty());
}

TEST_F(HandsetWindowTest, LiftAnswersTheRingingCallAndPuttingDownEndsIt) {
  window->addCallRow(Session(1), "peer", 4);
  Pump();
  type("9");  // switches the display to the number box (and is not typed)
  windowHandset().OnRingState(0);
  EXPECT_FALSE(windowHandset().RingsForHandset()) << "rings only while the window shows the call";
  window->switchAction(0);
  Pump();
  ASSERT_TRUE(window->callListShown());
  windowHandset().OnRingState(0);  // (no adapter in this test: nothing is heard)
  EXPECT_TRUE(windowHandset().RingsForHandset());
  hook(0);
  EXPECT_EQ(requests().dialled, std::vector<std::string>{""}) << "the call button's answer";
  EXPECT_FALSE(windowHandset().RingsForHandset());
  hook(1);
  ASSERT_EQ(requests().hungUp.size(), 1u);
  EXPECT_EQ(requests().hungUp[0], Session(1));
}

TEST_F(HandsetWindowTest, BounceIsIgnoredWhereTheEventArrives) {
  hook(0);
  g_now += 20;
  shellNotifier().OnHandsetHook(1);  // 20 ms later: bounce
  Pump();
  EXPECT_TRUE(windowHandset().OffHook());
  window->addCallRow(Session(2), "peer", 4);
  Pump();
  hook(1);
  EXPECT_FALSE(windowHandset().OffHook());
  EXPECT_EQ(requests().hungUp.size(), 1u);
}

}  // namespace
}  // namespace zolu::test
