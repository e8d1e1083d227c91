#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "toolkit_fixture.h"
#include "ui/toolkit/buttons.h"
#include "platform/clock.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/toolkit/dialog_window.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/message_window.h"

namespace zolu::test {
namespace {

using WindowTest = ToolkitTest;

TEST_F(WindowTest, FrameCentreNeedsOneAndAHalfBorders) {
  FrameImage frame(&skinImages[kSkinFrame], 9, 9, 1);
  Bitmap b(100, 100, 0xFF102030);
  Dc dc(&b);
  EXPECT_EQ(tileFrameCentre(&frame, dc, 10, 10, 23, 60, 0), -2);  // 13 wide, border 9
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(b.Pixel(x, y), 0xFF102030u);
  }
  EXPECT_EQ(tileFrameCentre(&frame, dc, 10, 10, 24, 60, 0), 0);
}

struct BoxCase {
  const char* text;
  int width, height;
};

TEST_F(WindowTest, MessageBoxSizes) {
  Rect work{0, 0, 1280, 1024};
  std::string wide(80, 'W');
  int wideWidth = appFonts[1]->TextWidth(wide.c_str(), 80);
  const BoxCase cases[] = {
      {"Short text", 280, 114},
      {"one\ntwo", 280, 130},
      {"a\nb\nc\nd", 280, 162},
      {"carriage\r\nreturn", 280, 130},
      {wide.c_str(), wideWidth + 43, 114},
  };
  for (const BoxCase& c : cases) {
    Size s = CMessageWindow::measure(c.text, appFonts[1], work);
    EXPECT_EQ(s.cx, c.width) << c.text;
    EXPECT_EQ(s.cy, c.height) << c.text;
  }
  // Wider than the work area: the work width, and the lines it takes are counted.
  std::string huge(400, 'W');
  int hugeWidth = appFonts[1]->TextWidth(huge.c_str(), 400);
  Rect narrow{0, 0, 800, 600};
  Size s = CMessageWindow::measure(huge.c_str(), appFonts[1], narrow);
  EXPECT_EQ(s.cx, 800);
  EXPECT_EQ(s.cy, (hugeWidth / 800) * 16 + 114);
  // Taller than the work area allows: the work height.
  std::string lines(40, '\n');
  EXPECT_EQ(CMessageWindow::measure(lines.c_str(), appFonts[1], narrow).cy, 600);
}

// A message box whose modal run is driven by the input given at its start.
class DrivenBox : public CMessageWindow {
 public:
  DrivenBox(const char* text, int kind, std::function<void(DrivenBox*)> drive)
      : CMessageWindow(0, text, kind), drive_(std::move(drive)) {}
  void OnModalStart() override { drive_(this); }

 private:
  std::function<void(DrivenBox*)> drive_;
};

void ClickControl(Hwnd hwnd, CControl* c) {
  int x = c->x + c->width / 2, y = c->y + c->height / 2;
  headless::MouseAt(hwnd, kWmLButtonDown, x, y);
  headless::MouseAt(hwnd, kWmLButtonUp, x, y);
}

TEST_F(WindowTest, ModalResultIsOneOnOkAndZeroOnEscape) {
  DrivenBox ok("Proceed?", kMessageOkCancel, [](DrivenBox* b) { ClickControl(b->hwnd, b->okButton); });
  EXPECT_EQ(ok.runModal(), 1);
  EXPECT_EQ(ok.height, 114);
  EXPECT_EQ(ok.hwnd, 0u);  // the native window is gone after the run
  DrivenBox cancel("Proceed?", kMessageOkCancel, [](DrivenBox* b) { ClickControl(b->hwnd, b->cancelButton); });
  EXPECT_EQ(cancel.runModal(), 0);
  DrivenBox escape("Proceed?", kMessageOkCancel, [](DrivenBox*) {
    headless::Key(kVkEscape, true);
    headless::Key(kVkEscape, false);
  });
  EXPECT_EQ(escape.runModal(), 0);
  DrivenBox close("Only Ok", 0, [](DrivenBox* b) { ClickControl(b->hwnd, b->closeButton); });
  EXPECT_EQ(close.runModal(), 0);
  EXPECT_EQ(close.cancelButton, nullptr);
}

TEST_F(WindowTest, MessageBoxLayoutAndLook) {
  DrivenBox box("Line one\nLine two", kMessageOkCancel, [](DrivenBox* b) {
    Pump();
    const Bitmap* s = headless::Surface(b->hwnd);
    ASSERT_NE(s, nullptr);
    // Rounded corner cut away, and the light panel inside the frame.
    EXPECT_FALSE(headless::ShapeContains(b->hwnd, 0, 0));
    EXPECT_TRUE(headless::ShapeContains(b->hwnd, 140, 60));
    b->modalResult = 7;
    b->OnClose();
  });
  EXPECT_EQ(box.runModal(), 7);
  EXPECT_EQ(box.height, 130);
  EXPECT_EQ(box.width, 280);
  EXPECT_EQ(box.okButton->x, 280 - 110 - 98);
  EXPECT_EQ(box.okButton->y, 130 - 7 - 25);
  EXPECT_EQ(box.cancelButton->x, 280 - 10 - 98);
  EXPECT_EQ(box.panel->x, 9);
  EXPECT_EQ(box.panel->y, 35);
  EXPECT_EQ(box.panel->width, 280 - 9 - 9);
  EXPECT_EQ(box.panel->height, 130 - 37 - 35);
  EXPECT_EQ(std::string(box.label->text), "Line one\nLine two");
}

TEST_F(WindowTest, ModalRunKeepsTheOwnerDisabledAndGivesTheFocusBack) {
  struct Owner : CDialogWindow {
    void CreateControls() override { createCaptionButtons(); }
    void OnModalStart() override {}
  } owner;
  owner.show(kSwShowNormal);
  ASSERT_NE(owner.hwnd, 0u);
  bool disabledDuring = false;
  CMessageWindow box(owner.hwnd, "Question", 0);
  // Driven from another thread through a marshalled call, which runs inside the modal loop.
  std::thread driver([&] {
    RunOnUiThread([&] {
      disabledDuring = !IsWindowEnabled(owner.hwnd);
      box.modalResult = 1;
      box.OnClose();
      return 0;
    });
  });
  EXPECT_EQ(box.runModal(), 1);
  driver.join();
  EXPECT_TRUE(disabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner.hwnd));
  EXPECT_EQ(GetFocus(), owner.hwnd);
}

// A popup (a menu) over a window: a click outside closes it and still reaches the window.
TEST_F(WindowTest, ClickOutsideAPopupClosesItAndReachesTheWindowClicked) {
  struct Main : CDialogWindow {
    void CreateControls() override {
      createCaptionButtons();
      button = new CPushButton(root.get(), 40, 60, 0, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], &counter.delegate);
    }
    void OnModalStart() override {}
    CPushButton* button = nullptr;
    CallCounter counter;
  } main;
  main.show(kSwShowNormal);
  Pump();
  struct Menu : CPopupWindow {
    Menu(Hwnd owner, Main* m) : CPopupWindow(owner, 150, 40, 100, 60, &skinImages[kSkinFrame]), main_(m) {}
    void CreateControls() override {}
    void OnModalStart() override {
      Rect r;
      GetWindowRect(main_->hwnd, &r);
      int x = r.left + main_->button->x + 10, y = r.top + main_->button->y + 10;
      headless::Mouse(kWmLButtonDown, x, y);
    }
    Main* main_;
  } menu(main.hwnd, &main);
  menu.runPopup();
  EXPECT_EQ(menu.hwnd, 0u);
  EXPECT_EQ(GetFocus(), main.hwnd);
  Pump();
  EXPECT_TRUE(main.button->has(kCsCaptured));  // the press reached the button
  headless::MouseAt(main.hwnd, kWmLButtonUp, main.button->x + 10, main.button->y + 10);
  Pump();
  EXPECT_EQ(main.counter.calls, 1);
}

TEST_F(WindowTest, EscapeClosesAPopup) {
  struct Menu : CPopupWindow {
    Menu() : CPopupWindow(0, 100, 100, 80, 50, &skinImages[kSkinFrame]) {}
    void CreateControls() override {}
    void OnModalStart() override {
      headless::Key(kVkEscape, true);
      headless::Key(kVkEscape, false);
    }
  } menu;
  menu.runPopup();
  EXPECT_EQ(menu.hwnd, 0u);
}

struct Plain : CDialogWindow {
  explicit Plain(const SkinWindowSpec& s) : CDialogWindow(s) {}
  void CreateControls() override {
    createCaptionButtons();
    auto* l = new CLabel(root.get(), 0, 20, 40, 0x10, 0, 0, "tip");
    l->width = 50;
    l->height = 20;
    l->tooltip = "the label";
  }
  void OnModalStart() override {}
};

TEST_F(WindowTest, ResizingSnapsToTheMinimumAndToFourKPlusOne) {
  SkinWindowSpec spec = CDialogWindow::defaultSpec(0);
  spec.width = 300;
  spec.height = 200;
  spec.resizable = true;
  Plain w(spec);
  w.show(kSwShowNormal);
  Pump();
  // Grab the corner and drag.
  headless::MouseAt(w.hwnd, kWmMouseMove, 295, 195);
  Pump();
  EXPECT_EQ(w.resizeState, 3);
  headless::MouseAt(w.hwnd, kWmLButtonDown, 295, 195);
  Pump();
  headless::MouseAt(w.hwnd, kWmMouseMove, 350, 262);
  Pump();
  EXPECT_EQ(w.width, 4 * ((300 - 295 + 350) / 4) + 1);
  EXPECT_EQ(w.height, 4 * ((200 - 195 + 262) / 4) + 1);
  EXPECT_EQ(w.root->width, w.width);
  headless::MouseAt(w.hwnd, kWmMouseMove, 20, 20);  // far too small: the minimum
  Pump();
  EXPECT_EQ(w.width, 141);
  EXPECT_EQ(w.height, 141);
  headless::MouseAt(w.hwnd, kWmLButtonUp, 20, 20);
  Pump();
  EXPECT_EQ(w.resizing, 0);
  // Only the bottom edge: the width stays.
  headless::MouseAt(w.hwnd, kWmMouseMove, 70, 138);
  Pump();
  EXPECT_EQ(w.resizeState, 1);
}

TEST_F(WindowTest, ResizedWindowLooksAsIfMadeAtItsNewSize) {
  SkinWindowSpec spec = CDialogWindow::defaultSpec(0);
  spec.width = 300;
  spec.height = 200;
  spec.resizable = true;
  Bitmap resized;
  {
    Plain w(spec);
    w.show(kSwShowNormal);
    Pump();
    const uint32_t drag[] = {kWmMouseMove, kWmLButtonDown, kWmMouseMove, kWmLButtonUp};
    for (int i = 0; i < 4; ++i) {
      headless::MouseAt(w.hwnd, drag[i], i < 2 ? 295 : 350, i < 2 ? 195 : 262);
      Pump();
    }
    ASSERT_EQ(w.width, 353);
    ASSERT_EQ(w.height, 265);
    resized = w.offscreen;
  }
  spec.width = 353;
  spec.height = 265;
  Plain fresh(spec);
  fresh.show(kSwShowNormal);
  Pump();
  ASSERT_EQ(fresh.offscreen.width(), resized.width());
  ASSERT_EQ(fresh.offscreen.height(), resized.height());
  // The caption buttons in particular: none is left where it stood before the resize.
  int differing = 0;
  for (int y = 0; y < resized.height(); ++y)
    for (int x = 0; x < resized.width(); ++x) differing += resized.Pixel(x, y) != fresh.offscreen.Pixel(x, y);
  EXPECT_EQ(differing, 0);
}

TEST_F(WindowTest, TitleBarPressMovesTheWindowAndTooltipsReachTheSink) {
  Plain w(CDialogWindow::defaultSpec(0));
  w.show(kSwShowNormal);
  Pump();
  Rect before;
  GetWindowRect(w.hwnd, &before);
  headless::MouseAt(w.hwnd, kWmLButtonDown, 120, 12);
  Pump();
  headless::Mouse(kWmMouseMove, before.left + 120 + 30, before.top + 12 + 20);
  headless::Mouse(kWmLButtonUp, before.left + 150, before.top + 32);
  Pump();
  Rect after;
  GetWindowRect(w.hwnd, &after);
  EXPECT_EQ(after.left, before.left + 30);
  EXPECT_EQ(after.top, before.top + 20);
  static std::string lastTip;
  tooltipsEnabled = 1;
  tooltipSink = [](const char* t) { lastTip = t ? t : "(none)"; };
  headless::MouseAt(w.hwnd, kWmMouseMove, 30, 50);
  Pump();
  EXPECT_EQ(lastTip, "the label");
  headless::MouseAt(w.hwnd, kWmMouseMove, 200, 120);
  Pump();
  EXPECT_EQ(lastTip, "(none)");
}

TEST_F(WindowTest, FocusMarksTheTreeActiveAndKeysReachTheFocusedControl) {
  Plain w(CDialogWindow::defaultSpec(0));
  w.show(kSwShowNormal);
  Pump();
  EXPECT_TRUE(w.root->has(kCsWindowActive));
  auto* probe = new Probe(w.root.get(), 100, 100, 20, 20);
  probe->setFocus();
  headless::Key('K', true);
  headless::Key('K', false);
  Pump();
  ASSERT_EQ(probe->keys.size(), 2u);
  EXPECT_EQ(probe->keys[0].x, 'K');
  headless::LoseFocus();
  EXPECT_FALSE(w.root->has(kCsWindowActive));
  EXPECT_FALSE(probe->has(kCsWindowActive));
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

uint32_t g_now = 5000;
uint32_t FakeNow() { return g_now; }

struct Released : CDialogWindow {
  explicit Released(int* counter) : counter_(counter) {}
  void CreateControls() override {}
  void OnModalStart() override {}
  void Release() override { ++*counter_; }
  int* counter_;
};

TEST_F(WindowTest, DeferredReleaseWaitsForTheMarkToComeDue) {
  SetTickSource(&FakeNow);
  int released = 0;
  Released a(&released), b(&released);
  EXPECT_EQ(registerForRelease(&a), 0);
  EXPECT_EQ(registerForRelease(&a), -1);
  EXPECT_EQ(registerForRelease(&b), 0);
  EXPECT_EQ(releaseMarkedWindows(), 0);  // nothing marked
  EXPECT_EQ(markForRelease(&a), 0);
  g_now += 499;
  EXPECT_EQ(releaseMarkedWindows(), 0);  // may still be inside its own handler
  g_now += 1;
  EXPECT_EQ(releaseMarkedWindows(), 1);
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(isRegisteredForRelease(&a));
  EXPECT_EQ(markForRelease(&a), -1);
  EXPECT_TRUE(isRegisteredForRelease(&b));
  EXPECT_EQ(releaseAllWindows(), 1);
  EXPECT_EQ(released, 2);
  SetTickSource(nullptr);
}

TEST_F(WindowTest, PressWithoutATitleBarMovesNothing) {
  SkinWindowSpec spec = CDialogWindow::defaultSpec(0);
  spec.titleBar = nullptr;
  spec.framePicture = &skinImages[kSkinFrame];
  spec.captionFlags = 0;
  Plain w(spec);
  EXPECT_EQ(w.frameBorder, 7);
  EXPECT_EQ(w.minWidth, 280);  // small windows keep their own size as the minimum
  w.show(kSwShowNormal);
  Pump();
  Rect before;
  GetWindowRect(w.hwnd, &before);
  headless::MouseAt(w.hwnd, kWmLButtonDown, 120, 8);
  Pump();
  headless::Mouse(kWmMouseMove, before.left + 160, before.top + 50);
  headless::Mouse(kWmLButtonUp, before.left + 160, before.top + 50);
  Pump();
  Rect after;
  GetWindowRect(w.hwnd, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // Rounded with the small corner: the very corner pixel is cut, one pixel in is not.
  EXPECT_FALSE(headless::ShapeContains(w.hwnd, 0, 0));
  EXPECT_TRUE(headless::ShapeContains(w.hwnd, 2, 2));
}

TEST_F(WindowTest, SetSizeAndFlash) {
  Plain w(CDialogWindow::defaultSpec(0));
  w.show(kSwShowNormal);
  w.setSize(401, 0);
  EXPECT_EQ(w.width, 401);
  EXPECT_EQ(w.height, 178);
  EXPECT_EQ(w.root->width, 401);
  EXPECT_EQ(w.closeButton->x, 401 - 6 - 23);
  EXPECT_EQ(w.offscreen.width(), 401);
  w.flashPending = 1;
  w.flash(true);
  EXPECT_EQ(headless::FlashCount(w.hwnd), 1);
  EXPECT_EQ(w.flashPending, 0);
  EXPECT_EQ(GetFocus(), w.hwnd);
}

TEST_F(WindowTest, MessageTextCarriageReturnsAreSpaces) {
  CMessageWindow box(0, "one\rtwo", 0);
  EXPECT_EQ(box.text, "one two");
  EXPECT_EQ(box.height, 114);
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

TEST_F(WindowTest, ABoxWithoutOwnerDoesNotEndTheMessageLoop) {
  DrivenBox box("No owner", 0, [](DrivenBox* b) { ClickControl(b->hwnd, b->okButton); });
  EXPECT_EQ(box.runModal(), 1);
  Msg m;
  bool quit = false;
  while (PeekMessage(&m, kPmRemove)) quit |= m.message == kWmQuit;
  EXPECT_FALSE(quit);
  // A dialog window without an owner is the program's window: closing it ends the loop.
  Plain w(CDialogWindow::defaultSpec(0));
  w.OnClose();
  quit = false;
  while (PeekMessage(&m, kPmRemove)) quit |= m.message == kWmQuit;
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

// A window holding one probe control.
struct ProbeWindow : CDialogWindow {
  void CreateControls() override {
    createCaptionButtons();
    probe = new Probe(root.get(), 40, 60, 50, 30, 0x203040);
  }
  void OnModalStart() override {}
  Probe* probe = nullptr;
};

TEST_F(WindowTest, MiddleButtonReachesTheControlUnderThePointer) {
  ProbeWindow w;
  w.show(kSwShowNormal);
  Pump();
  headless::MouseAt(w.hwnd, kWmMButtonDown, 50, 70);
  headless::MouseAt(w.hwnd, kWmMButtonUp, 50, 70);
  Pump();
  std::vector<uint32_t> codes;
  for (const auto& e : w.probe->events) codes.push_back(e.code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), kWmMButtonDown), codes.end());
  EXPECT_NE(std::find(codes.begin(), codes.end(), kWmMButtonUp), codes.end());
  ASSERT_FALSE(w.probe->events.empty());
  EXPECT_EQ(w.probe->events.back().x, 10);
  EXPECT_EQ(w.probe->events.back().y, 10);
}

TEST_F(WindowTest, InvertedPaintShowsEveryPixelInverted) {
  ProbeWindow w;
  w.show(kSwShowNormal);
  Pump();
  paintRasterOp = kNotSrcCopy;
  InvalidateRect(w.hwnd, nullptr);
  Pump();
  paintRasterOp = kSrcCopy;
  const Bitmap* s = headless::Surface(w.hwnd);
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < w.height; y += 7) {
    for (int x = 0; x < w.width; x += 7) {
      ASSERT_EQ(ColorFromArgb(s->Pixel(x, y)), ~ColorFromArgb(w.offscreen.Pixel(x, y)) & 0xFFFFFF) << x << "," << y;
    }
  }
  InvalidateRect(w.hwnd, nullptr);
  Pump();
  EXPECT_EQ(ColorFromArgb(s->Pixel(60, 70)), 0x203040u);
}

}  // namespace
}  // namespace zolu::test
