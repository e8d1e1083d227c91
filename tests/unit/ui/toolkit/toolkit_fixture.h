// Shared set-up of the toolkit tests: the headless window layer, the skin pictures and the
// application fonts, plus small helpers to pump the queue and to record control events.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/draw.h"
#include "platform/gui/gui.h"
#include "platform/gui/headless.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"
#include "ui/toolkit/skin_images.h"

namespace zolu::test {

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitGui(GuiBackend::Headless), 0);
    headless::SetWorkArea(Rect{0, 0, 1280, 1024});
    ASSERT_EQ(loadAllSkinImages(), kSkinPictureCount);
    ASSERT_EQ(createAppResources(), 0);
    tooltipsEnabled = 0;
    tooltipSink = nullptr;
  }
  void TearDown() override {
    ShutdownGui();
    SetClipboardText("", 0);
  }
  // Dispatches everything queued (input, paints, posted messages).
  static void Pump() {
    Msg m;
    for (int guard = 0; guard < 10000 && PeekMessage(&m, kPmRemove); ++guard) {
      if (m.message == kWmQuit) continue;
      DispatchMessage(&m);
    }
  }
};

// Counts delegate calls and keeps the last value.
struct CallCounter {
  int calls = 0;
  intptr_t last = 0;
  CFunctionDelegate delegate{[](void* self, intptr_t v) {
                               auto* c = static_cast<CallCounter*>(self);
                               ++c->calls;
                               c->last = v;
                             },
                             this};
};

// A control that records what reaches it and fills its rectangle with one colour.
class Probe : public CControl {
 public:
  Probe(CControl* parent, int x, int y, int w, int h, ColorRef color = 0x0000FF)
      : CControl(parent, 0, x, y, kSizeFixed, 0, 0), color_(color) {
    width = w;
    height = h;
  }
  int Paint(Dc& dc, int left, int top, int right, int bottom, int, int) override {
    FillRect(dc, Rect{left, top, right, bottom}, SolidBrush(color_));
    ++paints;
    return 0;
  }
  int OnMouse(uint32_t code, int x, int y, int) override {
    events.push_back({code, x, y});
    if (code == kWmLButtonDown && captures) {
      setCapture(true);
      mark(kCsCaptured);
      return kTookCapture;
    }
    if (code == kWmLButtonUp && has(kCsCaptured)) {
      setCapture(false);
      unmark(kCsCaptured);
      return kReleasedCapture;
    }
    return answer;
  }
  int OnKey(uint32_t code, int key, intptr_t) override {
    keys.push_back({code, key, 0});
    return kHandled;
  }
  struct Event {
    uint32_t code;
    int x, y;
  };
  std::vector<Event> events;
  std::vector<Event> keys;
  int paints = 0;
  int answer = kHandled;
  bool captures = false;

 private:
  ColorRef color_;
};

// The root of a tree without a window, laid out at a given size and drawn into a bitmap.
struct Tree {
  explicit Tree(int w, int h) : bitmap(w, h, 0xFFFFFFFF), dc(&bitmap) {
    root.OnParentResize(w, h);
  }
  void paint() {
    if (!dc.font()) dc.SelectFont(appFonts[1]);
    root.Paint(dc, 0, 0, bitmap.width(), bitmap.height(), 0, 0);
  }
  CPanel root{nullptr, 0, 0, 0, kSizeRightFromParent | kSizeBottomFromParent, 0, 0};
  Bitmap bitmap;
  Dc dc;
};

inline ColorRef PixelAt(const Bitmap& b, int x, int y) { return ColorFromArgb(b.Pixel(x, y)); }

}  // namespace zolu::test
