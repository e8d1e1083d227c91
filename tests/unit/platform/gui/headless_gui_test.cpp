/*
 * Drives the gui through its headless backend, which takes synthetic mouse, key and drop input and
 * needs no screen. The fixture starts the gui on the test's own thread, which thereby becomes the
 * user-interface thread; tests make windows that report to a Recorder, pump the queue with Drain
 * or a GetMessage loop, and check what was recorded. Sent messages, such as size, focus and
 * destroy, are recorded before the causing call returns, while posted ones and input messages need
 * a pump first. Tests that stop the gui themselves start it again, so that TearDown finds it
 * running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/gfx/draw.h"
#include "platform/gui/gui.h"
#include "platform/gui/headless.h"

namespace zolu {
namespace {

struct Seen {
  Hwnd hwnd;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

// Records every message; optional hook for the test's own reaction.
class Recorder : public WindowHandler {
 public:
  // Records before the hook runs, so messages from a loop nested in the hook come after the one
  // that started it. The default 0 also answers kWmNcCreate, and creation still succeeds; in Win32
  // a zero there makes it fail.
  intptr_t HandleMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    seen.push_back({hwnd, message, wparam, lparam});
    if (hook) return hook(hwnd, message, wparam, lparam);
    return 0;
  }
  int Count(uint32_t message) const {
    int n = 0;
    for (const Seen& s : seen) n += s.message == message;
    return n;
  }
  // Searches from the newest entry back. The pointer refers into seen, so it is good only until
  // the next message is recorded or seen is cleared; null means no such message came.
  const Seen* Last(uint32_t message) const {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
      if (it->message == message) return &*it;
    }
    return nullptr;
  }
  std::vector<Seen> seen;
  // Hooks capture test locals by reference, yet TearDown still sends kWmDestroy through them when
  // those locals are gone. A hook must therefore check the message before it touches a capture.
  std::function<intptr_t(Hwnd, uint32_t, uintptr_t, intptr_t)> hook;
};

// Keeps its value from test to test, so a timer test sets its own start time before it arms a
// timer.
std::atomic<uint32_t> g_fakeNow{1000};
uint32_t FakeTick() { return g_fakeNow.load(); }

class HeadlessGui : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitGui(GuiBackend::Headless), 0); }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the recorders can still take these last
    // messages. Resetting the tick source keeps a fake clock from reaching the next test.
    ShutdownGui();
    SetTickSource(nullptr);
  }
  // The window is visible from the start, so creation leaves a paint pending. Tests that count
  // messages call Drain first to get that out of the way.
  Hwnd Make(Recorder* r, int x, int y, int w, int h, Hwnd owner = 0) {
    WindowSpec spec;
    spec.x = x;
    spec.y = y;
    spec.width = w;
    spec.height = h;
    spec.owner = owner;
    spec.style = kWsPopup | kWsVisible;
    return CreateGuiWindow(spec, r);
  }
  // Handlers outlive the windows: ShutdownGui in TearDown still sends them kWmDestroy.
  Recorder& Rec() { return recorders.emplace_back(); }
  // A deque, because emplace_back leaves references to its elements valid. A vector could move the
  // recorders when it grows, and the windows would keep pointers to the old places.
  std::deque<Recorder> recorders;

  // Dispatches everything that is queued now.
  int Drain() {
    Msg m;
    int n = 0;
    // Never blocks, and also delivers timers that are due and pending paints. What a handler posts
    // meanwhile is dispatched in the same run, so a handler that keeps posting would keep this
    // loop going.
    while (PeekMessage(&m, kPmRemove)) {
      DispatchMessage(&m);
      ++n;
    }
    return n;
  }
};

TEST_F(HeadlessGui, CreationSendsTheWin32Sequence) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 10, 20, 300, 140);
  ASSERT_NE(w, 0u);
  // Stops the test here if too few messages came, since the lines below index into seen.
  ASSERT_GE(r.seen.size(), 4u);
  EXPECT_EQ(r.seen[0].message, kWmNcCreate);
  EXPECT_EQ(r.seen[1].message, kWmCreate);
  EXPECT_EQ(r.seen[2].message, kWmSize);
  EXPECT_EQ(LowSigned(r.seen[2].lparam), 300);
  EXPECT_EQ(HighSigned(r.seen[2].lparam), 140);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(IsWindowVisible(w));
  Rect wr;
  GetWindowRect(w, &wr);
  EXPECT_EQ(wr.left, 10);
  // Right and bottom lie just past the window: 20 + 140 = 160.
  EXPECT_EQ(wr.bottom, 160);
  EXPECT_EQ(DestroyWindow(w), 0);
  EXPECT_EQ(r.Count(kWmDestroy), 1);
  EXPECT_FALSE(IsWindow(w));
  // A dead handle is refused at once instead of being queued.
  EXPECT_EQ(PostMessage(w, kWmUser, 0, 0), -1);
}

TEST_F(HeadlessGui, PostMessageFromOtherThreadsArrivesInOrder) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 50, 50);
  Drain();
  // Removes the creation messages as well, so that only what comes from now on is examined.
  r.seen.clear();
  std::thread poster([w] {
    for (int i = 0; i < 100; ++i) PostMessage(w, kWmRepaintControl, static_cast<uintptr_t>(i), 0);
    // Ends the loop of the user-interface thread although another thread calls it; in Win32 it
    // would go to the caller's own queue. Posted last, it must not overtake the hundred messages
    // before it.
    PostQuitMessage(7);
  });
  Msg m;
  // Positive for a message, 0 for quit, negative for an error. The loop ends on both of the
  // latter, so the value is checked afterwards.
  int got;
  while ((got = GetMessage(&m)) > 0) DispatchMessage(&m);
  poster.join();
  EXPECT_EQ(got, 0);
  EXPECT_EQ(m.wparam, 7u);
  std::vector<uintptr_t> order;
  for (const Seen& s : r.seen) {
    if (s.message == kWmRepaintControl) order.push_back(s.wparam);
  }
  ASSERT_EQ(order.size(), 100u);
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

TEST_F(HeadlessGui, GetMessageRefusesOtherThreads) {
  // Starts at a value other than the expected -1. The refusal must come at once: a call that
  // waited for a message would leave join hanging.
  int rc = 0;
  std::thread other([&] {
    Msg m;
    rc = GetMessage(&m);
  });
  other.join();
  EXPECT_EQ(rc, -1);
}

TEST_F(HeadlessGui, TimersFollowTheReplacedClock) {
  SetTickSource(FakeTick);
  // Set before SetTimer, which counts from the current tick: 5000 + 800 makes the timer due at
  // 5800, so 5799 is one tick too early.
  g_fakeNow = 5000;
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 50, 50);
  ASSERT_EQ(SetTimer(w, 3, 800, nullptr), 3u);
  Drain();
  EXPECT_EQ(r.Count(kWmTimer), 0);
  g_fakeNow = 5799;
  Drain();
  EXPECT_EQ(r.Count(kWmTimer), 0);
  g_fakeNow = 5800;
  Drain();
  ASSERT_EQ(r.Count(kWmTimer), 1);
  EXPECT_EQ(r.Last(kWmTimer)->wparam, 3u);
  // Missed periods fold into one message, as with Win32.
  g_fakeNow = 9000;
  // From 5800 to 9000 four periods end (6600, 7400, 8200, 9000), but the count rises only from 1
  // to 2.
  Drain();
  EXPECT_EQ(r.Count(kWmTimer), 2);
  EXPECT_EQ(KillTimer(w, 3), 0);
  g_fakeNow = 20000;
  Drain();
  EXPECT_EQ(r.Count(kWmTimer), 2);
  // The first KillTimer removed the timer, so the same id is now unknown.
  EXPECT_EQ(KillTimer(w, 3), -1);
}

// A global, because the timer procedure is a plain function that cannot capture a test's counter.
int g_procCalls = 0;
void CountingProc(Hwnd, uint32_t message, uintptr_t, uint32_t) {
  if (message == kWmTimer) ++g_procCalls;
}

TEST_F(HeadlessGui, ThreadTimerCallsItsProcedure) {
  SetTickSource(FakeTick);
  g_fakeNow = 100;
  g_procCalls = 0;
  // Without a window the id passed in is not used; the gui picks a nonzero one and returns it.
  // Dispatching the message then calls the procedure. The first call is due at 100 + 250 = 350,
  // the next at 600.
  uintptr_t id = SetTimer(0, 0, 250, CountingProc);
  ASSERT_NE(id, 0u);
  g_fakeNow = 350;
  Drain();
  EXPECT_EQ(g_procCalls, 1);
  // GetMessage wakes up for a due timer by itself.
  g_fakeNow = 600;
  Msg m;
  // The clock is moved before this call, because the fake time stands still while GetMessage
  // waits.
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, kWmTimer);
  DispatchMessage(&m);
  EXPECT_EQ(g_procCalls, 2);
}

// The outer loop dispatches kWmUser, whose hook opens the dialog and runs an inner loop until
// another thread posts kWmClose. Only then does the hook return and the outer loop go on to the
// quit message.
TEST_F(HeadlessGui, NestedModalLoopRunsInsideADispatch) {
  Recorder& owner = Rec();
  Recorder& dialog = Rec();
  Hwnd ow = Make(&owner, 0, 0, 100, 100);
  Drain();
  std::vector<std::string> trace;
  Hwnd dw = 0;
  owner.hook = [&](Hwnd, uint32_t message, uintptr_t wparam, intptr_t) -> intptr_t {
    // The message queued behind comes through this same hook while the dialog is open, and must
    // pass without opening a second one.
    if (message != kWmUser) return 0;
    trace.push_back("open " + std::to_string(wparam));
    // A modal dialog: own window, owner disabled, a loop of its own until it is closed.
    dw = Make(&dialog, 20, 20, 60, 40, ow);
    EnableWindow(ow, false);
    bool done = false;
    // done lives in the frame of the outer hook. The dialog is destroyed before that frame ends,
    // so this hook is not called with a dead reference.
    dialog.hook = [&](Hwnd, uint32_t m2, uintptr_t, intptr_t) -> intptr_t {
      if (m2 == kWmClose) done = true;
      return 0;
    };
    std::thread closer([dw] {
      // Gives the inner loop time to block in GetMessage, so that the post has to wake it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      PostMessage(dw, kWmClose, 0, 0);
    });
    // done is tested before each GetMessage; the other way round, the loop would wait for one more
    // message after the close.
    Msg m;
    while (!done && GetMessage(&m) > 0) DispatchMessage(&m);
    closer.join();
    // Enabled before the dialog goes, the usual Win32 order: with the owner still disabled,
    // activation could pass to some other window.
    EnableWindow(ow, true);
    DestroyWindow(dw);
    trace.push_back("closed");
    // Posted after the inner loop has ended, so it is the outer one that stops.
    PostQuitMessage(0);
    return 0;
  };
  PostMessage(ow, kWmUser, 1, 0);
  PostMessage(ow, kWmUser + 1, 0, 0);  // queued behind: the modal loop dispatches it
  Msg m;
  while (GetMessage(&m) > 0) DispatchMessage(&m);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0], "open 1");
  EXPECT_EQ(trace[1], "closed");
  EXPECT_EQ(dialog.Count(kWmClose), 1);
  EXPECT_FALSE(IsWindow(dw));
  // Posted messages reach a disabled owner; only input is held back.
  EXPECT_EQ(owner.Count(kWmUser + 1), 1);
}

TEST_F(HeadlessGui, QuitSeenByANestedLoopCanBePostedAgain) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 10, 10);
  Drain();
  // A value GetMessage does not return, so the check for 0 proves that the inner loop ran.
  int innerResult = 99;
  r.hook = [&](Hwnd, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    if (message == kWmUser) {
      Msg m;
      while ((innerResult = GetMessage(&m)) > 0) DispatchMessage(&m);
      // The inner GetMessage has taken the quit message out of the queue. Without posting it
      // again, with its exit code 3, the outer loop would wait forever.
      if (innerResult == 0) PostQuitMessage(static_cast<int>(m.wparam));
    }
    return 0;
  };
  PostMessage(w, kWmUser, 0, 0);
  PostQuitMessage(3);
  Msg m;
  int outer;
  while ((outer = GetMessage(&m)) > 0) DispatchMessage(&m);
  EXPECT_EQ(innerResult, 0);
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(m.wparam, 3u);
}

TEST_F(HeadlessGui, RunOnUiThreadBlocksTheCallerUntilDone) {
  Recorder& r = Rec();
  Make(&r, 0, 0, 10, 10);
  std::atomic<bool> finished{false};
  // Needs no atomic: the engine thread writes it and the test reads it only after join.
  int result = 0;
  std::thread engine([&] {
    result = RunOnUiThread([&] {
      EXPECT_TRUE(IsUiThread());
      // A message box runs a modal loop here; any nested loop keeps the caller waiting.
      Msg m;
      // Belongs to no window, so the nested loop recognises it by its number and leaves without
      // dispatching it.
      PostMessage(0, kWmUser + 5, 0, 0);
      while (GetMessage(&m) > 0 && m.message != kWmUser + 5) DispatchMessage(&m);
      return 42;
    });
    finished = true;
  });
  Msg m;
  // Polls instead of calling GetMessage, which could block for good once the marshalled call is
  // done and nothing more is posted.
  for (int i = 0; i < 200 && !finished; ++i) {
    if (PeekMessage(&m, kPmRemove)) DispatchMessage(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  engine.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(RunOnUiThread([] { return 5; }), 5);  // on the UI thread: at once
}

// Needs no fixture, as the choice depends on the arguments alone. The first setting wins over the
// second, and that over the dpi: "2", "3" and 288 give 2. Fractions round to the nearest ("1.5"
// gives 2, "1.25" gives 1), while dpi is divided by 96 and rounded down, so 191 gives 1. Text that
// is no number is passed over, and the result stays within 1 to 8.
TEST(GuiScale, FromTheDesktopsSettings) {
  struct Case {
    const char* gdk;
    const char* qt;
    int dpi;
    int scale;
  } cases[] = {
      {nullptr, nullptr, 0, 1},    {"2", nullptr, 0, 2},     {"2", "3", 288, 2},  {"1", "2", 192, 1},
      {nullptr, "2", 0, 2},        {nullptr, "1.5", 0, 2},   {nullptr, "1.25", 0, 1}, {nullptr, nullptr, 96, 1},
      {nullptr, nullptr, 191, 1},  {nullptr, nullptr, 192, 2}, {nullptr, nullptr, 288, 3}, {"x", "", 192, 2},
      {"0", nullptr, 0, 1},        {"-2", nullptr, 0, 1},    {"40", nullptr, 0, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseGuiScale(c.gdk, c.qt, c.dpi), c.scale)
        << (c.gdk ? c.gdk : "-") << " " << (c.qt ? c.qt : "-") << " " << c.dpi;
  }
}

TEST_F(HeadlessGui, PointerShapeFallsBackToTheArrowWhereNobodySetsOne) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 200, 100);
  ShowWindow(w, kSwShow);
  // Text on the left half shows the I-beam, as a text view does on a mouse move.
  r.hook = [](Hwnd, uint32_t message, uintptr_t, intptr_t lparam) -> intptr_t {
    // The hook returns 0 either way, so the arrow must come back because no shape was set during
    // this move.
    if (message == kWmMouseMove && LowSigned(lparam) < 100) SetCursorShape(CursorShape::IBeam);
    return 0;
  };
  // The shapes alternate, so one left over from the step before would fail.
  struct Step {
    int x;
    CursorShape shape;
  } steps[] = {{10, CursorShape::IBeam}, {150, CursorShape::Arrow}, {20, CursorShape::IBeam}, {120, CursorShape::Arrow}};
  Msg m;
  for (const Step& step : steps) {
    headless::Mouse(kWmMouseMove, step.x, 50);
    while (PeekMessage(&m, kPmRemove)) DispatchMessage(&m);
    EXPECT_EQ(GetCursorShape(), step.shape) << step.x;
  }
  // While a window holds the capture (a drag) it keeps the shape it chose.
  headless::Mouse(kWmMouseMove, 10, 50);
  while (PeekMessage(&m, kPmRemove)) DispatchMessage(&m);
  // At x 150 the hook sets nothing, which gave the arrow in the steps above; with the capture, the
  // I-beam from x 10 has to stay.
  SetCapture(w);
  headless::Mouse(kWmMouseMove, 150, 50);
  while (PeekMessage(&m, kPmRemove)) DispatchMessage(&m);
  EXPECT_EQ(GetCursorShape(), CursorShape::IBeam);
  ReleaseCapture();
}

TEST_F(HeadlessGui, PostedCallRunsLaterOnTheUiThreadWithoutWaiting) {
  std::atomic<int> ran{0};
  std::atomic<bool> onUi{false};
  std::thread service([&] {
    EXPECT_EQ(PostToUiThread([&] {
      onUi = IsUiThread();
      ++ran;
    }), 0);
  });
  service.join();  // returned without the user-interface thread running anything
  // Nothing has been pumped yet. A post that waited for its call would have left the join above
  // hanging.
  EXPECT_EQ(ran, 0);
  Msg m;
  for (int i = 0; i < 10 && PeekMessage(&m, kPmRemove); ++i) DispatchMessage(&m);
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(onUi);
  // Left in the queue when the gui stops: freed, never run; afterwards refused.
  auto left = std::make_shared<int>(0);
  // Queued even though it comes from the user-interface thread, where RunOnUiThread would run it
  // at once. The queued copy holds a second reference to left, so a count of 1 after the shutdown
  // shows that it was freed, and the value 0 that it never ran.
  EXPECT_EQ(PostToUiThread([left] { ++*left; }), 0);
  ShutdownGui();
  EXPECT_EQ(left.use_count(), 1);
  EXPECT_EQ(*left, 0);
  EXPECT_EQ(PostToUiThread([] {}), -1);
  ASSERT_EQ(InitGui(GuiBackend::Headless), 0);  // for TearDown
}

TEST_F(HeadlessGui, PendingMarshalledCallFailsWhenTheGuiStops) {
  std::atomic<int> result{0};
  std::thread engine([&] { result = RunOnUiThread([] { return 1; }); });
  // Wait until the call is queued, then stop without dispatching it.
  Msg m;
  // Peeks without removing, so the call stays queued for ShutdownGui to fail. That must also wake
  // the engine thread, or join would hang. The wait is limited to 500 sleeps of 2 ms, about a
  // second.
  for (int i = 0; i < 500 && !PeekMessage(&m, kPmNoRemove); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ShutdownGui();
  engine.join();
  EXPECT_EQ(result, -1);
  ASSERT_EQ(InitGui(GuiBackend::Headless), 0);  // for TearDown
}

TEST_F(HeadlessGui, PostingWhileTheGuiStopsIsRefusedSafely) {
  std::atomic<bool> stopped{false};
  std::atomic<int> refused{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      while (!stopped) {
        if (PostMessage(0, kWmUser, 0, 0) < 0) ++refused;
        if (IsWindow(0x10010)) ++refused;  // the handle query must not touch freed state either
      }
    });
  }
  // The first pause lets the threads post to a running gui, the second lets them meet a stopped
  // one, which is where refusals come from.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ShutdownGui();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stopped = true;
  // Joined before the gui starts again, so that no poster reaches the new instance.
  for (auto& p : posters) p.join();
  EXPECT_GT(refused.load(), 0);
  ASSERT_EQ(InitGui(GuiBackend::Headless), 0);  // for TearDown
}

TEST_F(HeadlessGui, CaptureRoutesTheMouseToItsWindow) {
  Recorder& a = Rec();
  Recorder& b = Rec();
  Hwnd wa = Make(&a, 0, 0, 100, 100);
  Hwnd wb = Make(&b, 200, 0, 100, 100);
  Drain();
  // Mouse returns the window the event goes to, or 0 if none takes it.
  EXPECT_EQ(headless::Mouse(kWmMouseMove, 250, 50), wb);
  SetCapture(wa);
  EXPECT_EQ(GetCapture(), wa);
  EXPECT_EQ(headless::Mouse(kWmMouseMove, 250, 50), wa);
  Drain();
  const Seen* s = a.Last(kWmMouseMove);
  ASSERT_NE(s, nullptr);
  // Relative to the capturing window, which starts at 0, so 250 lies beyond its width of 100. Such
  // positions can be negative, hence the signed reading.
  EXPECT_EQ(LowSigned(s->lparam), 250);
  EXPECT_EQ(HighSigned(s->lparam), 50);
  headless::Mouse(kWmMouseMove, -30, 50);  // outside every window, still delivered
  Drain();
  EXPECT_EQ(LowSigned(a.Last(kWmMouseMove)->lparam), -30);
  ReleaseCapture();
  // Sent by ReleaseCapture itself, so it is counted without a Drain.
  EXPECT_EQ(a.Count(kWmCaptureChanged), 1);
  EXPECT_EQ(headless::Mouse(kWmLButtonDown, 250, 50), wb);
  Drain();
  EXPECT_EQ(b.Last(kWmLButtonDown)->wparam & kMkLButton, kMkLButton);
}

TEST_F(HeadlessGui, DisabledWindowTakesNoInput) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 100, 100);
  SetFocus(w);
  Drain();
  EnableWindow(w, false);
  EXPECT_EQ(headless::Mouse(kWmLButtonDown, 10, 10), 0u);
  EXPECT_EQ(headless::Key(kVkReturn, true), 0u);
  headless::Mouse(kWmLButtonUp, 10, 10);
  headless::Key(kVkReturn, false);
  // Enabled before the Drain on purpose: a press that had been queued instead of refused would now
  // arrive and be counted.
  EnableWindow(w, true);
  Drain();
  EXPECT_EQ(r.Count(kWmLButtonDown), 0);
  EXPECT_EQ(r.Count(kWmKeyDown), 0);
  // Posted (not input) messages still arrive.
  PostMessage(w, kWmRepaintControl, 1, 0);
  Drain();
  EXPECT_EQ(r.Count(kWmRepaintControl), 1);
}

TEST_F(HeadlessGui, RoundShapeCutsCornersForHitsToo) {
  Recorder& below = Rec();
  Recorder& top = Rec();
  Hwnd wb = Make(&below, 0, 0, 400, 200);
  Hwnd wt = Make(&top, 50, 50, 310, 141);
  // The shape ends one pixel short of the size given: 311 covers columns 0 to 309. Hence width + 1
  // and height + 1 for this window of 310 by 141. The corner ellipse is 20 across, so the top edge
  // is whole from x 10.
  ASSERT_EQ(SetWindowRoundShape(wt, 311, 142, 20, 20), 0);
  EXPECT_FALSE(headless::ShapeContains(wt, 0, 0));
  EXPECT_FALSE(headless::ShapeContains(wt, 309, 140));
  EXPECT_TRUE(headless::ShapeContains(wt, 155, 70));
  EXPECT_TRUE(headless::ShapeContains(wt, 10, 0));
  EXPECT_TRUE(headless::ShapeContains(wt, 309, 70));
  EXPECT_FALSE(headless::ShapeContains(wt, 310, 70));
  // 51, 51 is 1, 1 inside the upper window, in the cut corner; 60, 60 is 10, 10, well within the
  // shape.
  EXPECT_EQ(headless::Mouse(kWmLButtonDown, 51, 51), wb);  // the cut corner shows the window below
  EXPECT_EQ(headless::Mouse(kWmLButtonDown, 60, 60), wt);
}

TEST_F(HeadlessGui, FocusMessagesAndKeys) {
  Recorder& a = Rec();
  Recorder& b = Rec();
  Hwnd wa = Make(&a, 0, 0, 10, 10);
  Hwnd wb = Make(&b, 20, 0, 10, 10);
  // Returns the window that had the focus before; 0 shows that creating visible windows did not
  // take it.
  EXPECT_EQ(SetFocus(wa), 0u);
  EXPECT_EQ(a.Count(kWmSetFocus), 1);
  EXPECT_EQ(SetFocus(wb), wa);
  EXPECT_EQ(a.Count(kWmKillFocus), 1);
  // Each side is told the other: the loser gets the window that gains the focus, the winner the
  // one that lost it.
  EXPECT_EQ(a.Last(kWmKillFocus)->wparam, wb);
  EXPECT_EQ(b.Last(kWmSetFocus)->wparam, wa);
  headless::Key(kVkShift, true);
  // Negative means down. The state changes with the Key call itself, before anything is pumped.
  EXPECT_LT(GetKeyState(kVkShift), 0);
  headless::Key('A', true);
  headless::Key('A', true);  // auto-repeat
  headless::Char('a');
  headless::Key('A', false);
  headless::Key(kVkShift, false);
  EXPECT_EQ(GetKeyState(kVkShift), 0);
  Drain();
  EXPECT_EQ(a.Count(kWmKeyDown), 0);
  // Shift once and 'A' twice, as the repeat is a key down too.
  ASSERT_EQ(b.Count(kWmKeyDown), 3);
  EXPECT_EQ(b.Last(kWmKeyDown)->lparam & 0x40000000, 0x40000000);  // was down before
  EXPECT_EQ(b.Last(kWmChar)->wparam, static_cast<uintptr_t>('a'));
  // Bit 31 marks the release and bit 30 that the key was down before.
  EXPECT_EQ(static_cast<uint32_t>(b.Last(kWmKeyUp)->lparam) & 0xC0000000u, 0xC0000000u);
  headless::LoseFocus();
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(b.Count(kWmKillFocus), 1);
}

TEST_F(HeadlessGui, PaintsAreMergedAndShowWhatWasDrawn) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 40, 30);
  int paints = 0;
  r.hook = [&](Hwnd hwnd, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    if (message == kWmPaint) {
      ++paints;
      PaintStruct ps;
      Dc* dc = BeginPaint(hwnd, &ps);
      FillRect(*dc, ps.paint, SolidBrush(Rgb(0, 128, 255)));
      EndPaint(hwnd, &ps);
    }
    return 0;
  };
  Drain();
  EXPECT_EQ(paints, 1);  // shown: one paint of the whole client area
  Rect a{0, 0, 5, 5}, b{10, 10, 20, 20};
  InvalidateRect(w, &a);
  // The two areas do not touch, yet both wait for the next pump and share one paint.
  InvalidateRect(w, &b);
  Drain();
  EXPECT_EQ(paints, 2);
  const Bitmap* s = headless::Surface(w);
  ASSERT_NE(s, nullptr);
  // Opaque alpha first, then red 0, green 128 (0x80) and blue 255.
  EXPECT_EQ(s->Pixel(15, 15), 0xFF0080FFu);
  ShowWindow(w, kSwHide);
  InvalidateRect(w, nullptr);
  Drain();
  EXPECT_EQ(paints, 2);  // hidden windows are not painted
  ShowWindow(w, kSwShow);
  Drain();
  // The invalidation made while hidden and the showing together cause a single paint.
  EXPECT_EQ(paints, 3);
}

TEST_F(HeadlessGui, ClipboardKeeps1257TextAndLineEnds) {
  const char text[] = "\xF0\xE0 a\r\nb";  // "šą a" CR LF "b"
  // The length leaves out the terminator: 7 bytes. A conversion to UTF-8 would make it 9, and a
  // dropped CR 6.
  ASSERT_EQ(SetClipboardText(text, sizeof text - 1), 0);
  std::string back;
  EXPECT_EQ(GetClipboardText(&back), static_cast<int>(sizeof text - 1));
  EXPECT_EQ(back, std::string(text));
}

TEST_F(HeadlessGui, DroppedFiles) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 100, 100);
  EXPECT_EQ(headless::DropFiles(w, {"/tmp/a.txt"}, 5, 5), -1);  // not accepted yet
  DragAcceptFiles(w, true);
  DropHandle drop = 0;
  r.hook = [&](Hwnd, uint32_t message, uintptr_t wparam, intptr_t) -> intptr_t {
    // Only stored here; the handle stays usable after the dispatch, until DragFinish.
    if (message == kWmDropFiles) drop = wparam;
    return 0;
  };
  ASSERT_EQ(headless::DropFiles(w, {"/tmp/a.txt", "/tmp/b c.txt"}, 7, 9), 0);
  Drain();
  ASSERT_NE(drop, 0u);
  // Index -1 asks for the number of files.
  EXPECT_EQ(DragQueryFile(drop, -1, nullptr, 0), 2);
  char buf[8];
  // Returns the full length, 12, although the buffer holds just 7 characters and the terminator.
  EXPECT_EQ(DragQueryFile(drop, 1, buf, sizeof buf), 12);
  EXPECT_STREQ(buf, "/tmp/b ");  // cut to the buffer
  EXPECT_EQ(DragQueryFile(drop, 2, buf, sizeof buf), -1);
  EXPECT_EQ(DragQueryPoint(drop).y, 9);
  DragFinish(drop);
}

TEST_F(HeadlessGui, OwnedWindowsGoWithTheirOwnerAndTheirMessagesAreDropped) {
  Recorder& o = Rec();
  Recorder& p = Rec();
  Hwnd ow = Make(&o, 0, 0, 100, 100);
  Hwnd pw = Make(&p, 10, 10, 20, 20, ow);
  Drain();
  // Queued while the window still exists, so the destruction has to keep it from being delivered
  // later.
  PostMessage(pw, kWmUser, 0, 0);
  DestroyWindow(ow);
  EXPECT_FALSE(IsWindow(pw));
  EXPECT_EQ(p.Count(kWmDestroy), 1);
  Drain();
  EXPECT_EQ(p.Count(kWmUser), 0);
}

TEST_F(HeadlessGui, MovingAndSizingSendMessages) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 100, 100);
  Drain();
  r.seen.clear();
  // The flag makes the two zeros ignored instead of shrinking the window to nothing.
  SetWindowPos(w, 30, 40, 0, 0, kSwpNoSize);
  EXPECT_EQ(r.Count(kWmMove), 1);
  EXPECT_EQ(r.Count(kWmSize), 0);
  MoveWindow(w, 30, 40, 141, 141);
  EXPECT_EQ(r.Count(kWmSize), 1);
  EXPECT_EQ(headless::Surface(w)->width(), 141);
  // A caption drag moves the window with the pointer.
  headless::Mouse(kWmLButtonDown, 50, 45);
  // The drag starts at the press, 50, 45, and ends at 60, 55. That adds 10 to both coordinates of
  // the corner, from 30, 40 to 40, 50, with no message pumped.
  BeginWindowMove(w);
  headless::Mouse(kWmMouseMove, 60, 55);
  headless::Mouse(kWmLButtonUp, 60, 55);
  Rect wr;
  GetWindowRect(w, &wr);
  EXPECT_EQ(wr.left, 40);
  EXPECT_EQ(wr.top, 50);
}

TEST_F(HeadlessGui, CursorShapeAndFlash) {
  Recorder& r = Rec();
  Hwnd w = Make(&r, 0, 0, 10, 10);
  SetCursorShape(CursorShape::IBeam);
  EXPECT_EQ(GetCursorShape(), CursorShape::IBeam);
  FlashWindow(w);
  EXPECT_EQ(headless::FlashCount(w), 1);
  SetWindowTopmost(w, true);
  EXPECT_TRUE(headless::IsTopmost(w));
}

}  // namespace
}  // namespace zolu
