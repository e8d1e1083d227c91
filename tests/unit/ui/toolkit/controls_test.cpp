#include <gtest/gtest.h>

#include <string>

#include "toolkit_fixture.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/check_item.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/scroll_bar.h"

namespace zolu::test {
namespace {

using ButtonTest = ToolkitTest;

struct Step {
  uint32_t code;
  int x, y;
};
struct DragCase {
  const char* name;
  std::vector<Step> steps;
  int clicks;
};

// Button at (20, 20), 98 x 25: press, drags and release.
const DragCase kDrags[] = {
    {"click", {{kWmLButtonDown, 30, 30}, {kWmLButtonUp, 30, 30}}, 1},
    {"out and back in", {{kWmLButtonDown, 30, 30}, {kWmMouseMove, 200, 200}, {kWmMouseMove, 40, 35}, {kWmLButtonUp, 40, 35}}, 1},
    {"out and release", {{kWmLButtonDown, 30, 30}, {kWmMouseMove, 200, 200}, {kWmLButtonUp, 200, 200}}, 0},
    {"release on the far edge", {{kWmLButtonDown, 30, 30}, {kWmMouseMove, 118, 45}, {kWmLButtonUp, 118, 45}}, 1},
    {"release without press", {{kWmLButtonUp, 30, 30}}, 0},
};

TEST_F(ButtonTest, PressDragAndReleaseCountClicksOnlyInside) {
  for (const DragCase& c : kDrags) {
    Tree t(300, 300);
    CallCounter counter;
    auto* b = new CPushButton(&t.root, 20, 20, 0, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], &counter.delegate);
    b->clickValue = 7;
    ASSERT_EQ(b->width, 98);
    t.paint();
    for (const Step& s : c.steps) t.root.OnMouse(s.code, s.x, s.y, 0);
    EXPECT_EQ(counter.calls, c.clicks) << c.name;
    if (c.clicks) {
      EXPECT_EQ(counter.last, 7) << c.name;
    }
    EXPECT_FALSE(b->has(kCsCaptured)) << c.name;
    EXPECT_EQ(b->toggleState, c.clicks % 2) << c.name;
    // The face is up again: the released picture is on screen.
    t.paint();
    EXPECT_EQ(b->drawnPressed, 0) << c.name;
    EXPECT_EQ(t.bitmap.Pixel(20 + 49, 20 + 12), skinImages[kSkinBtUp].bitmap.Pixel(49, 12)) << c.name;
  }
}

TEST_F(ButtonTest, PressedFaceWhileInsideAndUpFaceOutside) {
  Tree t(300, 300);
  auto* b = new CPushButton(&t.root, 20, 20, 0, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], nullptr);
  t.paint();
  t.root.OnMouse(kWmLButtonDown, 30, 30, 0);
  t.paint();
  EXPECT_EQ(b->drawnPressed, 1);
  EXPECT_EQ(t.bitmap.Pixel(20 + 49, 20 + 12), skinImages[kSkinBtDown].bitmap.Pixel(49, 12));
  t.root.OnMouse(kWmMouseMove, 250, 250, 0);
  t.paint();
  EXPECT_EQ(b->drawnPressed, 0);
}

TEST_F(ButtonTest, ImageButtonPressedFrameAndClickValueIsTheButton) {
  Tree t(200, 100);
  CallCounter counter;
  auto* b = new CImageButton(&t.root, 5, 5, 0, &skinImages[kSkinBtSw], &counter.delegate, 2);
  EXPECT_EQ(b->width, 10);
  EXPECT_EQ(b->height, 11);
  t.root.OnMouse(kWmLButtonDown, 6, 6, 0);
  EXPECT_EQ(b->GetFrame(), 1);
  t.root.OnMouse(kWmLButtonUp, 6, 6, 0);
  EXPECT_EQ(b->GetFrame(), 0);
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(counter.last, reinterpret_cast<intptr_t>(b));
}

TEST_F(ButtonTest, StateButtonFramesWhilePressed) {
  Tree t(200, 100);
  auto* b = new CStateButton(&t.root, 5, 5, 0, &skinImages[kSkinBtSw], nullptr, 2);
  struct {
    int state, pressed, frame;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
  for (auto c : cases) {
    b->stateIndex = c.state;
    b->pressed = c.pressed;
    EXPECT_EQ(b->GetFrame(), c.frame) << c.state << "/" << c.pressed;
  }
  b->pressed = 0;
  b->stateIndex = 0;
  t.root.OnMouse(kWmLButtonDown, 6, 6, 0);
  t.root.OnMouse(kWmLButtonUp, 6, 6, 0);
  EXPECT_EQ(b->stateIndex, 1);
  t.root.OnMouse(kWmLButtonDown, 6, 6, 0);
  t.root.OnMouse(kWmLButtonUp, 6, 6, 0);
  EXPECT_EQ(b->stateIndex, 0);  // wraps at the state count
}

TEST_F(ButtonTest, BlinkButtonCyclesItsBlinkFrames) {
  Tree t(200, 100);
  auto* three = new CBlinkButton(&t.root, 0, 0, 0, &skinImages[kSkinBtInfo], nullptr, 3);
  EXPECT_EQ(three->timerPeriod, 800u);
  three->advanceBlink();
  EXPECT_EQ(three->currentFrame, 0);  // not blinking: nothing moves
  three->blinking = 1;
  int seen[4];
  for (int& f : seen) {
    three->advanceBlink();
    f = three->GetFrame();
  }
  EXPECT_EQ(seen[0], 2);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[2], 2);
  auto* four = new CBlinkButton(&t.root, 0, 20, 0, &skinImages[kSkinBtMute], nullptr, 4);
  four->blinking = 1;
  four->currentFrame = 2;
  four->advanceBlink();
  EXPECT_EQ(four->currentFrame, 3);
  four->advanceBlink();
  EXPECT_EQ(four->currentFrame, 2);
  four->blinking = 0;
  four->pressed = 1;
  EXPECT_EQ(four->GetFrame(), 1);
}

TEST_F(ButtonTest, TextButtonCutsItsText) {
  Tree t(200, 100);
  std::string longText(300, 'x');
  auto* b = new CTextButton(&t.root, 5, 5, 80, 24, 0, longText.c_str(), &skinImages[kSkinBtLUp], &skinImages[kSkinBtLDown],
                            6, nullptr);
  EXPECT_EQ(b->textLength, 255);
  b->setText("Ok", false);
  EXPECT_EQ(b->textLength, 2);
  EXPECT_EQ(b->width, 80);
  t.paint();
  // A face is drawn: the centre of the button is no longer the white of the bitmap.
  EXPECT_NE(PixelAt(t.bitmap, 8, 20), ColorRef{0xFFFFFF});
}

TEST_F(ButtonTest, CaptionCutTo64) {
  Tree t(200, 100);
  auto* b = new CPushButton(&t.root, 5, 5, 0, &skinImages[kSkinBtUp], nullptr, nullptr);
  b->setCaption(std::string(100, 'c').c_str());
  EXPECT_EQ(b->captionLength, 64);
  EXPECT_EQ(std::string(b->caption).size(), 64u);
}

TEST_F(ButtonTest, LabelShowsAtMost511Characters) {
  Tree t(400, 200);
  std::string text(600, 'a');
  for (int i = 0; i < 600; ++i) text[i] = static_cast<char>('a' + i % 26);
  auto* l = new CLabel(&t.root, 0, 0, 0, 0x3, 0, 0, text.c_str());
  EXPECT_EQ(l->length, 511);
  EXPECT_EQ(std::string(l->text), text.substr(0, 511));
  l->setText("short");
  EXPECT_EQ(l->length, 5);
}

TEST_F(ButtonTest, FramePanelTooSmallDrawsNothing) {
  Tree t(100, 100);
  auto* small = new CFramePanel(&t.root, 0, 0, 0, 0x10, 0, 0, 9, 9, &skinImages[kSkinFrame]);
  small->width = 13;
  small->height = 40;
  Bitmap b(100, 100, 0xFFFFFFFF);
  Dc dc(&b);
  EXPECT_EQ(small->Paint(dc, 0, 0, 13, 40, 0, 0), -2);
  EXPECT_EQ(small->Paint(dc, 0, 0, 14, 40, 0, 0), 1);
}

class ScrollBarTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    bar = new CScrollBar(&tree.root, kPosFromRight, 0, 0, 0x3, 0, 0, false, &skinImages[kSkinSlSmall],
                         &counter.delegate);
    tree.root.OnParentResize(100, 115);  // track = 115 - 15 = 100
    tree.paint();
  }
  Tree tree{100, 115};
  CallCounter counter;
  CScrollBar* bar = nullptr;
};

TEST_F(ScrollBarTest, RangeZeroDrawsNothingAndIgnoresSetValue) {
  EXPECT_EQ(bar->width, 8);
  EXPECT_EQ(bar->track(), 100);
  EXPECT_EQ(bar->range, 0);
  bar->setValue(30);
  EXPECT_EQ(bar->value, 0);
  EXPECT_EQ(bar->thumbPosition, 0);
  Bitmap b(100, 115, 0xFF123456);
  Dc dc(&b);
  EXPECT_EQ(bar->Paint(dc, 92, 0, 100, 115, 0, 0), 1);
  EXPECT_EQ(b.Pixel(95, 50), 0xFF123456u);
  EXPECT_EQ(bar->OnMouse(kWmLButtonDown, 4, 2, 0), 0);
}

TEST_F(ScrollBarTest, ValuesClampToTheRange) {
  bar->setRange(200);
  struct {
    int set, value, position;
  } cases[] = {{50, 50, 25}, {500, 200, 100}, {-5, 0, 0}, {199, 199, 99}};
  for (auto c : cases) {
    EXPECT_EQ(bar->setValue(c.set), c.position) << c.set;
    EXPECT_EQ(bar->value, c.value) << c.set;
  }
  bar->setRange(-10);
  EXPECT_EQ(bar->range, 0);
}

TEST_F(ScrollBarTest, DraggingThePastEitherEndStopsThere) {
  bar->setRange(400);
  bar->setValue(0);
  // Press strictly on the thumb (it spans 0..15), drag far down, then far up.
  EXPECT_EQ(tree.root.OnMouse(kWmLButtonDown, 96, 5, 0), kTookCapture);
  EXPECT_TRUE(bar->has(kCsCaptured));
  tree.root.OnMouse(kWmMouseMove, 96, 900, 0);
  EXPECT_EQ(bar->thumbPosition, 100);
  EXPECT_EQ(bar->value, 400);
  EXPECT_EQ(counter.last, 400);
  tree.root.OnMouse(kWmMouseMove, 96, -50, 0);
  EXPECT_EQ(bar->thumbPosition, 0);
  EXPECT_EQ(bar->value, 0);
  tree.root.OnMouse(kWmMouseMove, 96, 55, 0);
  EXPECT_EQ(bar->thumbPosition, 50);
  EXPECT_EQ(bar->value, 200);
  EXPECT_EQ(tree.root.OnMouse(kWmLButtonUp, 96, 55, 0), kReleasedCapture);
  EXPECT_FALSE(bar->has(kCsCaptured));
  // The bare track is not a handle.
  EXPECT_EQ(bar->OnMouse(kWmLButtonDown, 4, 100, 0), 0);
}

TEST_F(ScrollBarTest, KeysMoveTheValue) {
  bar->setRange(400);
  bar->setValue(0);
  bar->OnKey(kWmKeyDown, kVkDown, 0);
  EXPECT_EQ(bar->value, 10);
  bar->OnKey(kWmKeyDown, kVkNext, 0);
  EXPECT_EQ(bar->value, 110);
  bar->OnKey(kWmKeyDown, kVkPrior, 0);
  bar->OnKey(kWmKeyDown, kVkPrior, 0);
  EXPECT_EQ(bar->value, 0);
  EXPECT_GE(counter.calls, 3);
}

TEST_F(ScrollBarTest, WithoutPictureTheValueIsText) {
  auto* plain = new CScrollBar(&tree.root, 0, 0, 0, 0x3, 0, 0, true, nullptr, nullptr);
  tree.root.OnParentResize(100, 115);
  EXPECT_EQ(plain->height, 14);
  EXPECT_EQ(plain->thumbWidth(), 40);
  EXPECT_EQ(plain->fillBackground, 1);
}

using CheckItemTest = ToolkitTest;

TEST_F(CheckItemTest, DisabledIgnoresClicksButStillHighlights) {
  Tree t(200, 40);
  CallCounter counter;
  auto* item = new CCheckItem(&t.root, 0, 0, 0, 0x3, 0, 0, "Check me", &counter.delegate, 0);
  t.root.OnParentResize(200, 20);
  item->disabled = 1;
  item->checkStyle = 1;
  t.paint();
  EXPECT_NE(PixelAt(t.bitmap, 150, 10), kSelectionColor);
  t.root.OnMouse(kWmMouseMove, 100, 10, 0);
  EXPECT_EQ(item->hover, 1);
  t.root.OnMouse(kWmLButtonDown, 100, 10, 0);
  EXPECT_EQ(item->checked, 0);
  EXPECT_EQ(counter.calls, 0);
  t.paint();
  EXPECT_EQ(PixelAt(t.bitmap, 150, 10), kSelectionColor);  // highlighted while hovered
  t.root.OnMouse(kWmMouseMove, 100, 30, 0);                 // leaves: capture and hover end
  EXPECT_EQ(item->hover, 0);
  EXPECT_FALSE(item->has(kCsCaptured));
}

TEST_F(CheckItemTest, ClicksAndKeysNotifyWithTheirKind) {
  Tree t(200, 40);
  struct Recorder {
    std::vector<int> kinds;
    CFunctionDelegate delegate{[](void* self, intptr_t v) {
                                 static_cast<Recorder*>(self)->kinds.push_back(reinterpret_cast<CCheckItem*>(v)->eventKind);
                               },
                               this};
  } rec;
  auto* item = new CCheckItem(&t.root, 0, 0, 0, 0x3, 0, 0, "Item", &rec.delegate, 1);
  t.root.OnParentResize(200, 20);
  t.root.OnMouse(kWmLButtonDown, 50, 10, 0);
  EXPECT_EQ(item->checked, 1);
  item->setFocus();
  t.root.OnKey(kWmKeyDown, kVkReturn, 0);
  EXPECT_EQ(item->checked, 0);
  t.root.OnKey(kWmKeyDown, kVkUp, 0);
  t.root.OnKey(kWmKeyDown, kVkDown, 0);
  t.root.OnKey(kWmKeyDown, kVkLeft, 0);
  t.root.OnKey(kWmKeyUp, kVkReturn, 0);
  EXPECT_EQ(rec.kinds, (std::vector<int>{100, 3, 1, 2, 4}));
  EXPECT_EQ(item->eventKind, 0);
}

TEST_F(CheckItemTest, HoverFocusFollowsThePointer) {
  Tree t(200, 40);
  auto* a = new CCheckItem(&t.root, 0, 0, 0, 0x10, 0, 0, "A", nullptr, 1);
  a->width = 100;
  a->height = 20;
  t.root.OnMouse(kWmMouseMove, 50, 10, 0);
  EXPECT_TRUE(a->has(kCsFocused));
  t.root.OnMouse(kWmMouseMove, 150, 30, 0);
  EXPECT_FALSE(a->has(kCsFocused));
}

}  // namespace
}  // namespace zolu::test
