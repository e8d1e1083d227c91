#include <gtest/gtest.h>

#include <string>

#include "toolkit_fixture.h"
#include "ui/toolkit/buttons.h"

namespace zolu::test {
namespace {

struct AnchorCase {
  int posAnchors, xOff, yOff, sizeAnchors, rightMargin, bottomMargin, farEdge, fixedW, fixedH;
  int pw, ph;
  int x, y, w, h;
};

// Position and size against a parent, every anchor bit and the truncating halves.
const AnchorCase kAnchorCases[] = {
    // plain offsets, size from the parent's right and bottom edges
    {0, 10, 20, 0x3, 5, 6, 0, 0, 0, 200, 100, 10, 20, 185, 74},
    // right edge, far-edge anchoring: the control's right edge lies at the offset
    {0x2, 30, 5, 0x10, 0, 0, 1, 20, 10, 200, 100, 150, 5, 20, 10},
    // right and bottom edges, near edge at the offset
    {0x3, 30, 5, 0x10, 0, 0, 0, 20, 10, 200, 100, 170, 95, 20, 10},
    // half the parent added to position and size
    {0xC, 10, 5, 0xC, 20, 10, 0, 0, 0, 200, 100, 110, 55, 10, 5},
    // from the right edge with half the width taken off
    {0xA, 10, 0, 0x10, 0, 0, 0, 4, 4, 200, 100, 90, 0, 4, 4},
    // size: right edge measured from the parent's right less half of it
    {0, 0, 0, 0xA, 20, 30, 0, 0, 0, 200, 100, 0, 0, 80, 30},
    // odd parent sizes truncate
    {0xC, 0, 0, 0x10, 0, 0, 0, 3, 3, 201, 101, 100, 50, 3, 3},
    // bottom anchoring with far edge and half height
    {0x5, 4, 6, 0x10, 0, 0, 1, 8, 8, 200, 101, 4, 101 - 6 - 50 - 8, 8, 8},
};

class AnchorTest : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorTest, LaysOutAgainstTheParent) {
  const AnchorCase& c = GetParam();
  // The child is made inside a parent that already has its size, as windows build their
  // trees; the relay then computes the size from that position (size first, then position).
  CPanel root(nullptr, 0, 0, 0, 0x3, 0, 0);
  root.OnParentResize(c.pw, c.ph);
  auto* child = new Probe(&root, 0, 0, 0, 0);
  child->positionAnchors = c.posAnchors;
  child->xOffset = c.xOff;
  child->yOffset = c.yOff;
  child->sizeAnchors = c.sizeAnchors;
  child->rightMargin = c.rightMargin;
  child->bottomMargin = c.bottomMargin;
  child->farEdge = c.farEdge;
  child->width = c.fixedW;
  child->height = c.fixedH;
  child->layoutPosition();
  root.OnParentResize(c.pw, c.ph);
  EXPECT_EQ(child->x, c.x);
  EXPECT_EQ(child->y, c.y);
  EXPECT_EQ(child->width, c.w);
  EXPECT_EQ(child->height, c.h);
  EXPECT_EQ(child->parentWidth, c.pw);
  EXPECT_EQ(child->parentHeight, c.ph);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnchorTest, ::testing::ValuesIn(kAnchorCases));

TEST(ControlTree, RelayOffKeepsChildrenWhereTheyWere) {
  CPanel root(nullptr, 0, 0, 0, 0x3, 0, 0);
  auto* inner = new CPanel(&root, 0, 0, 0, 0x3, 0, 0);
  auto* leaf = new Probe(inner, 0, 0, 0, 0);
  leaf->sizeAnchors = 0x3;
  root.OnParentResize(100, 50);
  EXPECT_EQ(leaf->width, 100);
  inner->relayLayout = 0;
  root.OnParentResize(300, 90);
  EXPECT_EQ(inner->width, 300);
  EXPECT_EQ(leaf->width, 100);
}

TEST(ControlTree, PointOnTheRightOrBottomEdgeHits) {
  Tree t(100, 100);
  auto* c = new Probe(&t.root, 10, 10, 20, 20);
  struct {
    int x, y;
    bool hit;
  } points[] = {{30, 30, true}, {10, 10, true}, {30, 20, true}, {31, 30, false}, {30, 31, false}, {9, 15, false}};
  for (auto p : points) {
    c->events.clear();
    int r = t.root.OnMouse(kWmLButtonDown, p.x, p.y, 0);
    EXPECT_EQ(!c->events.empty(), p.hit) << p.x << "," << p.y;
    EXPECT_EQ(r != 0, p.hit);
    if (p.hit) {
      EXPECT_EQ(c->events[0].x, p.x - 10);
      EXPECT_EQ(c->events[0].y, p.y - 10);
    }
  }
}

TEST(ControlTree, NewerSiblingWinsTheHitOlderIsDrawnOnTop) {
  Tree t(100, 100);
  auto* older = new Probe(&t.root, 10, 10, 40, 40, 0x0000FF);
  auto* newer = new Probe(&t.root, 30, 30, 40, 40, 0x00FF00);
  t.paint();
  EXPECT_EQ(PixelAt(t.bitmap, 40, 40), ColorRef{0x0000FF});  // overlap: the older one's colour
  EXPECT_EQ(PixelAt(t.bitmap, 60, 60), ColorRef{0x00FF00});
  t.root.OnMouse(kWmLButtonDown, 40, 40, 0);
  EXPECT_EQ(newer->events.size(), 1u);
  EXPECT_TRUE(older->events.empty());
  EXPECT_TRUE(newer->has(kCsHover));
  // The pointer leaving a control clears its hover mark.
  t.root.OnMouse(kWmMouseMove, 90, 5, 0);
  EXPECT_FALSE(newer->has(kCsHover));
}

TEST(ControlTree, UnhandledEventsAndInvisibleChildrenAreSkipped) {
  Tree t(100, 100);
  auto* back = new Probe(&t.root, 0, 0, 100, 100);
  auto* front = new Probe(&t.root, 0, 0, 50, 50);
  front->answer = 0;  // not handled: the next child in the list gets its turn
  t.root.OnMouse(kWmLButtonDown, 10, 10, 0);
  EXPECT_EQ(front->events.size(), 1u);
  EXPECT_EQ(back->events.size(), 1u);
  front->unmark(kCsVisible);
  t.root.OnMouse(kWmLButtonDown, 10, 10, 0);
  EXPECT_EQ(front->events.size(), 1u);
  EXPECT_EQ(back->events.size(), 2u);
}

TEST(ControlTree, CaptureChildGetsEverythingAndAButtonUpWhenItVanishes) {
  Tree t(100, 100);
  auto* panel = new CPanel(&t.root, 0, 0, 0, 0x3, 0, 0);
  panel->OnParentResize(100, 100);
  auto* c = new Probe(panel, 10, 10, 20, 20);
  c->captures = true;
  auto* other = new Probe(&t.root, 60, 60, 20, 20);
  t.root.OnMouse(kWmLButtonDown, 15, 15, 0);
  ASSERT_TRUE(c->has(kCsCaptured));
  EXPECT_EQ(t.root.captureChild, panel);
  EXPECT_EQ(panel->captureChild, c);
  t.root.OnMouse(kWmMouseMove, 70, 70, 0);  // over the other control: still the captured one
  EXPECT_TRUE(other->events.empty());
  EXPECT_EQ(c->events.back().code, kWmMouseMove);
  EXPECT_EQ(c->events.back().x, 60);
  c->unmark(kCsVisible);
  t.root.OnMouse(kWmMouseMove, 71, 71, 0);
  EXPECT_EQ(c->events.back().code, kWmLButtonUp);
  EXPECT_FALSE(c->has(kCsCaptured));
  EXPECT_EQ(t.root.captureChild, nullptr);
  t.root.OnMouse(kWmMouseMove, 72, 72, 0);
  EXPECT_EQ(other->events.size(), 1u);
}

TEST(ControlTree, DeletingTheCaptureChildClearsThePath) {
  Tree t(100, 100);
  auto* panel = new CPanel(&t.root, 0, 0, 0, 0x3, 0, 0);
  auto* c = new Probe(panel, 0, 0, 20, 20);
  c->captures = true;
  t.root.OnMouse(kWmLButtonDown, 5, 5, 0);
  ASSERT_EQ(t.root.captureChild, panel);
  delete c;
  EXPECT_EQ(panel->captureChild, nullptr);
  EXPECT_EQ(t.root.captureChild, nullptr);
}

TEST(ControlTree, FocusPathMovesBetweenBranches) {
  Tree t(100, 100);
  auto* left = new CPanel(&t.root, 0, 0, 0, 0x3, 0, 0);
  auto* right = new CPanel(&t.root, 0, 0, 0, 0x3, 0, 0);
  auto* a = new Probe(left, 0, 0, 10, 10);
  auto* b = new Probe(right, 0, 0, 10, 10);
  a->setFocus();
  EXPECT_EQ(t.root.focusChild, left);
  EXPECT_EQ(left->focusChild, a);
  EXPECT_TRUE(a->has(kCsFocused));
  EXPECT_TRUE(left->has(kCsFocused));
  EXPECT_TRUE(t.root.has(kCsFocused));
  t.root.OnKey(kWmKeyDown, 'A', 0);
  ASSERT_EQ(a->keys.size(), 1u);
  b->setFocus();
  EXPECT_EQ(t.root.focusChild, right);
  EXPECT_EQ(right->focusChild, b);
  EXPECT_FALSE(a->has(kCsFocused));
  EXPECT_FALSE(left->has(kCsFocused));
  EXPECT_EQ(left->focusChild, nullptr);
  t.root.OnKey(kWmKeyDown, 'B', 0);
  EXPECT_EQ(a->keys.size(), 1u);
  ASSERT_EQ(b->keys.size(), 1u);
  EXPECT_EQ(b->keys[0].x, 'B');
  // refocus(1) keeps the path; refocus(0) from the root clears it.
  t.root.refocus(1);
  EXPECT_TRUE(b->has(kCsFocused));
  t.root.refocus(0);
  EXPECT_FALSE(b->has(kCsFocused));
  EXPECT_EQ(t.root.focusChild, nullptr);
  EXPECT_EQ(t.root.OnKey(kWmKeyDown, 'C', 0), 0);
}

TEST(ControlTree, TooltipOfTheDeepestControlOrItsNearestAncestor) {
  Tree t(100, 100);
  t.root.tooltip = "window";
  auto* box = new CPanel(&t.root, 0, 10, 10, 0x10, 0, 0);
  box->width = box->height = 40;
  box->tooltip = "box";
  auto* inner = new Probe(box, 5, 5, 10, 10);
  auto* tipped = new Probe(box, 20, 20, 10, 10);
  tipped->tooltip = "tipped";
  auto* hidden = new Probe(&t.root, 60, 60, 30, 30);
  hidden->tooltip = "hidden";
  hidden->unmark(kCsVisible);
  struct {
    int x, y;
    const char* want;
  } cases[] = {{16, 16, "box"}, {35, 35, "tipped"}, {50, 50, "box"}, {70, 70, "window"}, {95, 5, "window"}};
  for (auto c : cases) EXPECT_STREQ(t.root.tooltipAt(c.x, c.y), c.want) << c.x << "," << c.y;
  (void)inner;
}

TEST(ControlTree, RepaintWithoutAWindowDrawsAndAnswers256) {
  Tree t(60, 60);
  auto* c = new Probe(&t.root, 5, 5, 10, 10);
  EXPECT_EQ(c->repaint(), kRepaintNoWindow);  // never drawn: nothing to draw into yet
  EXPECT_EQ(c->paints, 0);
  t.paint();
  EXPECT_EQ(c->paints, 1);
  EXPECT_EQ(c->absX, 5);
  EXPECT_EQ(c->visibleWidth, 10);
  EXPECT_EQ(c->repaint(), kRepaintNoWindow);
  EXPECT_EQ(c->paints, 2);
}

TEST(ControlTree, CompositeAncestorRepaintsInstead) {
  Tree t(60, 60);
  auto* holder = new Probe(&t.root, 0, 0, 50, 50);
  holder->composite = 1;
  auto* c = new Probe(holder, 5, 5, 10, 10);
  t.paint();
  int before = holder->paints;
  c->repaint();
  EXPECT_EQ(holder->paints, before + 1);
}

TEST(ControlTree, ControlCutAtTheTopKeepsItsRealPosition) {
  // A child scrolled partly above its parent's rectangle: hidden offsets and the height
  // convention of the paint pass.
  Tree t(100, 100);
  auto* p = new Probe(&t.root, 0, 20, 100, 60);
  auto* c = new Probe(p, 0, -10, 30, 30);
  t.paint();
  EXPECT_EQ(c->hiddenTop, 10);
  EXPECT_EQ(c->absY, 20);
  EXPECT_EQ(c->visibleHeight, 30);  // not shortened by the cut
}

}  // namespace
}  // namespace zolu::test
