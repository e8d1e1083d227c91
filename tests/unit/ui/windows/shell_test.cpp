/*
 * Exercises the command-line switches, the message box rules and the notifier calls that an engine
 * thread makes into the user-interface thread. In the notifier tests a std::thread plays the
 * engine, while the test's own thread owns the window and handles messages only when it calls Pump
 * or dispatches them itself. The tests share shellState: the fixture's SetUp resets its flags,
 * whereas the clock and the tray hook are put back by the tests that replace them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/notifier.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/list_view.h"
#include "ui/toolkit/message_window.h"
#include "ui/windows/call_row.h"
#include "ui/windows/info_window.h"
#include "ui/windows/shell_notifier.h"
#include "windows_fixture.h"

namespace zolu::test {
namespace {

std::vector<std::string> g_dialled;
void RecordDial(const char* a) { g_dialled.push_back(a); }

// A switch starts with - or / and its value runs to the next space, - or /, so "/cmd:12/cmd:34"
// counts two and dials 12, then 34. A hide switch is counted but dials nothing, and "/cmdx",
// lacking the colon, is not counted.
TEST(CommandLine, SwitchesInOrder) {
  const struct {
    const char* line;
    int switches;
    bool hides;
    std::vector<std::string> dialled;
  } cases[] = {
      {"/cmd:hide", 1, true, {}},
      {"/cmd:123", 1, false, {"123"}},
      {"-cmd:reG: /cmd:555", 2, false, {"reG:", "555"}},
      {"/cmd:hide /cmd:unG:", 2, true, {"unG:"}},
      {"/cmd:hideaway", 1, true, {}},  // the first four characters decide
      {"/cmd:anna@example.org-x", 1, false, {"anna@example.org"}},
      {"/cmd:12/cmd:34", 2, false, {"12", "34"}},
      {"plain words /cmdx", 0, false, {}},
      {"", 0, false, {}},
  };
  for (const auto& c : cases) {
    g_dialled.clear();
    // Without this reset, the flag set by one hide case could carry over into the next case.
    shellState.hiddenToTray = false;
    EXPECT_EQ(parseCommandLine(c.line, RecordDial), c.switches) << c.line;
    EXPECT_EQ(shellState.hiddenToTray.load(), c.hides) << c.line;
    EXPECT_EQ(g_dialled, c.dialled) << c.line;
    // Takes no dial callback, yet must read the line the same way as the parser.
    EXPECT_EQ(commandLineHides(c.line), c.hides) << c.line;
  }
  // These cases run without the fixture, so its SetUp does not reset the flag for them.
  shellState.hiddenToTray = false;
}

// A given title is followed by a line break and two spaces; a null or empty one becomes "Error"
// with three spaces.
TEST(MessageBoxText, TitleAndIndent) {
  EXPECT_EQ(messageBoxText("Enter phone number", "Info"), "Info\n  Enter phone number");
  EXPECT_EQ(messageBoxText("All sessions are busy", nullptr), "Error\n   All sessions are busy");
  EXPECT_EQ(messageBoxText("x", ""), "Error\n   x");
}

TEST(MessageBoxText, LongerThan500IsRefused) {
  // One string on each side of the limit. The title is not counted: 500 characters pass although
  // "T" is added to them.
  std::string limit(500, 'a'), over(501, 'a');
  EXPECT_EQ(showMessageBox(nullptr, over.c_str(), "T", 0), -1);
  // 500 is shown (here: no window layer, so it goes to the terminal and answers 0).
  EXPECT_EQ(showMessageBox(nullptr, limit.c_str(), "T", 0), 0);
}

using ShellTest = MainWindowTest;

TEST_F(ShellTest, EngineThreadBoxIsShownByTheWindowThread) {
  // No expected answer is -5, so it marks a call that has not returned yet.
  int result = -5;
  std::thread engineThread([&] { result = shellNotifier().ShowMessage(nullptr, "Invalid phone number", "Error", 1); });
  // The box appears on the user-interface thread; its Ok button answers 1.
  CMessageWindow* shown = nullptr;
  // An idle turn sleeps 5 ms, so 400 idle turns give the box about two seconds to be asked for.
  for (int i = 0; i < 400 && !shown; ++i) {
    Msg m;
    if (PeekMessage(&m, kPmRemove)) {
      // The marshalled call runs the box's modal loop inside this dispatch; Ok is pressed
      // from a timer posted before.
      SetTimer(0, 0, 1, [](Hwnd, uint32_t, uintptr_t id, uint32_t) {
        // A timer keeps firing until it is killed, so it is removed before the box is looked for.
        KillTimer(0, id);
        Hwnd focus = GetFocus();
        // Gives null when the focus is on some other kind of window, and the timer then presses
        // nothing.
        auto* box = dynamic_cast<CMessageWindow*>(static_cast<CBaseWindow*>(GetWindowHandler(focus)));
        if (box) {
          EXPECT_EQ(box->text, "Error\n  Invalid phone number");
          // Set before the close, so the answer is in place when the modal loop ends; it reaches
          // the engine thread as ShowMessage's return value.
          box->modalResult = 1;
          box->OnClose();
        }
      });
      DispatchMessage(&m);
      if (result != -5) break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  engineThread.join();
  EXPECT_EQ(result, 1);
  (void)shown;
}

TEST_F(ShellTest, BoxAskedForAfterTheLoopEndedReturnsAtOnce) {
  // Raised before the thread starts, so ShowMessage finds it on entry and answers 0 without
  // showing a box.
  shellState.shuttingDown = true;
  int result = -5;
  std::thread engineThread([&] { result = shellNotifier().ShowMessage(nullptr, "late", "Info", 1); });
  engineThread.join();  // would hang if it waited for the window thread
  EXPECT_EQ(result, 0);
  shellState.shuttingDown = false;
}

TEST_F(ShellTest, WaitingBoxIsLetGoWhenTheLoopEnds) {
  int result = -5;
  std::thread engineThread([&] { result = shellNotifier().ShowMessage(nullptr, "waiting", "Info", 1); });
  // Gives the engine thread time to start waiting. Nothing handles messages here, so the request
  // stays pending and result is still -5 when the loop's end releases it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result, -5);
  endOfMessageLoop();
  engineThread.join();
  EXPECT_EQ(result, 0);
  // Both flags are cleared so that later tests start with a running loop.
  shellState.shuttingDown = false;
  appShuttingDown = false;
}

// Calls made during shutdown are dropped, not kept for later: once the flag is cleared, the log
// holds one line, not two.
TEST_F(ShellTest, NotificationsDoNothingOnceShuttingDown) {
  shellState.shuttingDown = true;
  shellNotifier().ShowCallStatus(Session(1), "peer", 4, kCallRowAdded);
  shellNotifier().AddCallLogLine(11, "Missed call", 4, "  x\n");
  shellNotifier().PutNumber("123", 3);
  Pump();
  EXPECT_EQ(window->callList->count(), 0);
  EXPECT_EQ(window->infoWindow->log->count(), 0);
  EXPECT_EQ(number(), "");
  shellState.shuttingDown = false;
  shellNotifier().ShowCallStatus(Session(1), "peer", 4, kCallRowAdded);
  shellNotifier().AddCallLogLine(11, "Missed call", 4, "  x\n");
  // The join comes before Pump, so PutNumber has to return without waiting for the window thread,
  // unlike ShowMessage, which brings back an answer.
  std::thread([] { shellNotifier().PutNumber("123", 3); }).join();
  Pump();
  EXPECT_EQ(window->callList->count(), 1);
  EXPECT_EQ(window->infoWindow->log->count(), 1);
  EXPECT_EQ(window->infoButton->blinking, 1);
  EXPECT_EQ(number(), "123");
}

TEST_F(ShellTest, CallStatusShowsAPhoneHiddenToTheTray) {
  // With a tray reported, OnClose hides the window and sets hiddenToTray.
  shellHooks.trayAvailable = [] { return true; };
  window->OnClose();
  shellHooks.trayAvailable = nullptr;
  ASSERT_FALSE(IsWindowVisible(window->hwnd));
  ASSERT_TRUE(shellState.hiddenToTray.load());
  std::thread([] { shellNotifier().ShowCallStatus(Session(1), "peer", 4, kCallRowAdded); }).join();
  Pump();
  EXPECT_TRUE(IsWindowVisible(window->hwnd));
  EXPECT_FALSE(shellState.hiddenToTray.load());
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

using ShellWindowTest = MainWindowTest;

TEST_F(ShellWindowTest, RingingRestoresAHiddenPhoneAndFlashesIt) {
  shellHooks.trayAvailable = [] { return true; };
  window->OnClose();
  shellHooks.trayAvailable = nullptr;
  ASSERT_FALSE(IsWindowVisible(window->hwnd));
  // Taken as a starting value, so the check is for growth and does not depend on earlier flashes.
  int flashes = headless::FlashCount(window->hwnd);
  std::thread([] { shellNotifier().OnRingState(0); }).join();
  Pump();
  EXPECT_TRUE(IsWindowVisible(window->hwnd));
  EXPECT_GT(headless::FlashCount(window->hwnd), flashes);
  // Ringing over (-1) leaves the window as it is.
  window->OnClose();
  std::thread([] { shellNotifier().OnRingState(-1); }).join();
  Pump();
  EXPECT_TRUE(shellState.hiddenToTray.load());
}

// A clock the test moves by hand, so call timers advance by exactly 7 seconds without any waiting.
time_t g_clock = 5000;

TEST_F(ShellWindowTest, RefreshingTheCallListAdvancesTheTimers) {
  // Installed before the call is added, so its start and the later redraw are measured by the same
  // clock.
  callRowClock = [] { return g_clock; };
  shellNotifier().ShowCallStatus(Session(1), "peer", 4, kCallRowAdded);
  shellNotifier().ShowCallStatus(Session(1), "", 0, kCallConnected);
  Pump();
  ASSERT_TRUE(window->callListShown());
  Rect d = window->callList->drawnRect();
  // Copies the right half of the list's top 19 pixel lines, where a changed timer has to show.
  auto rowPixels = [&] {
    std::vector<uint32_t> px;
    const Bitmap* s = headless::Surface(window->hwnd);
    for (int y = d.top; y < d.top + 19; ++y)
      for (int x = d.left + d.width() / 2; x < d.right; ++x) px.push_back(s->Pixel(x, y));
    return px;
  };
  auto before = rowPixels();
  g_clock += 7;
  Pump();
  EXPECT_EQ(rowPixels(), before) << "nothing asked for a repaint yet";
  std::thread([] { shellNotifier().RefreshCallList(); }).join();
  Pump();
  EXPECT_NE(rowPixels(), before);
  callRowClock = [] { return std::time(nullptr); };
}

TEST_F(ShellWindowTest, EscapeClosesTheInfoWindowAndTheButtonStopsBlinking) {
  shellNotifier().AddCallLogLine(11, "Missed call", 12, "  10:00:00  \n");
  EXPECT_EQ(window->infoButton->blinking, 1);
  window->infoAction(0);
  Pump();
  EXPECT_EQ(window->infoButton->blinking, 0);
  ASSERT_TRUE(IsWindowVisible(window->infoWindow->hwnd));
  EXPECT_EQ(shellState.infoWindowOpen, 1);
  // Keys go to the focused window, so the focus must be moved before escape is sent.
  SetFocus(window->infoWindow->hwnd);
  key(kVkEscape);
  EXPECT_FALSE(IsWindowVisible(window->infoWindow->hwnd));
  EXPECT_EQ(shellState.infoWindowOpen, 0);
  EXPECT_NE(window->infoWindow->hwnd, 0u);  // hidden, not gone
}

}  // namespace
}  // namespace zolu::test
