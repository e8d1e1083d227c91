/*
 * Links controls into a tree, places each one relative to its parent, and carries painting and
 * mouse events through it. A paint pass starts at the top, narrows the rectangle at each level and
 * leaves in each control it draws the DC, position and hidden amounts used. repaint() draws one
 * control again from those values, so it draws nothing before a first pass. Mouse events reach the
 * deepest control first, then its ancestors until one handles them. Capture and focus are chains
 * of child pointers, one link per ancestor.
 */
#include "ui/toolkit/control.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/gfx/draw.h"

namespace zolu {
namespace {

std::mutex g_tokenMutex;
// The map is never destroyed, so a control freed while the program exits can still erase its
// entry.
std::unordered_map<uintptr_t, CControl*>& Tokens() {
  static auto* tokens = new std::unordered_map<uintptr_t, CControl*>();
  return *tokens;
}
uintptr_t g_nextToken = 0;

}  // namespace

// The first load avoids the lock once a token exists. The second, under the lock, keeps two
// threads that both saw 0 from giving one control two tokens.
uintptr_t CControl::repaintToken() {
  if (uintptr_t t = repaintTokenValue.load()) return t;
  std::lock_guard<std::mutex> lock(g_tokenMutex);
  if (uintptr_t t = repaintTokenValue.load()) return t;
  uintptr_t t = ++g_nextToken;  // never reused, so a freed control's token finds nothing
  Tokens()[t] = this;
  repaintTokenValue.store(t);
  return t;
}

CControl* CControl::fromRepaintToken(uintptr_t token) {
  std::lock_guard<std::mutex> lock(g_tokenMutex);
  auto it = Tokens().find(token);
  return it == Tokens().end() ? nullptr : it->second;
}

// The DC reports its clip in device coordinates, so the origin is subtracted to match r: an edge
// at 110 with the origin at 100 becomes 10. Nested scopes only shrink the clip and must end in
// reverse order.
ClipScope::ClipScope(Dc& dc, const Rect& r) : dc_(dc), had_(dc.hasClip()) {
  Point o = dc.origin();
  Rect device = dc.DeviceClip();
  old_ = Rect{device.left - o.x, device.top - o.y, device.right - o.x, device.bottom - o.y};
  Rect clip = had_ ? IntersectRects(old_, r) : r;
  if (clip.empty()) clip = Rect{r.left, r.top, r.left, r.top};
  dc.SetClip(&clip);
}

ClipScope::~ClipScope() { dc_.SetClip(had_ ? &old_ : nullptr); }

CControl::CControl(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_, int rightMargin_,
                   int bottomMargin_)
    : xOffset(x_),
      yOffset(y_),
      rightMargin(rightMargin_),
      bottomMargin(bottomMargin_),
      parent(parent_),
      positionAnchors(positionAnchors_),
      sizeAnchors(sizeAnchors_) {
  // From here the parent owns the control and frees it with delete, so a child has to come from
  // new. Position precedes size because layoutSize subtracts x and y.
  if (parent) {
    nextSibling = parent->firstChild;
    parent->firstChild = this;
    hwnd = parent->hwnd;
    layoutPosition();
    if (parent->width || parent->height) {
      layoutSize(parent->width, parent->height);
      layoutPosition();
    }
  }
}

CControl::~CControl() {
  if (uintptr_t t = repaintTokenValue.load()) {
    std::lock_guard<std::mutex> lock(g_tokenMutex);
    Tokens().erase(t);
  }
  while (firstChild) delete firstChild;  // each child unlinks itself
  unlink();
}

void CControl::unlink() {
  if (!parent) return;
  // A control that held the mouse takes its capture path with it.
  CControl* below = this;
  // With root, panel and button in a chain, removing the button clears the panel's link, then the
  // root's, and stops at the first ancestor whose capture runs elsewhere.
  for (CControl* a = parent; a && a->captureChild == below; a = a->parent) {
    a->captureChild = nullptr;
    below = a;
  }
  // below has moved off this only if a link was cleared, that is, if the capture path ran through
  // this control.
  if (below != this && hwnd && GetCapture() == hwnd) ReleaseCapture();
  if (parent->focusChild == this) parent->focusChild = nullptr;
  CControl** link = &parent->firstChild;
  while (*link && *link != this) link = &(*link)->nextSibling;
  if (*link) *link = nextSibling;
  parent = nullptr;
  nextSibling = nullptr;
}

int CControl::OnKey(uint32_t, int, intptr_t) { return 0; }
int CControl::OnMouse(uint32_t, int, int, int) { return 0; }

void CControl::OnParentResize(int pw, int ph) {
  if (!parent) {
    parentWidth = pw;
    parentHeight = ph;
  }
  layoutPosition();
}

void CControl::mark(uint32_t bits, bool recursive) {
  state |= bits;
  if (recursive) {
    for (CControl* c = firstChild; c; c = c->nextSibling) c->mark(bits, true);
  }
}

void CControl::unmark(uint32_t bits, bool recursive) {
  state &= ~bits;
  if (recursive) {
    for (CControl* c = firstChild; c; c = c->nextSibling) c->unmark(bits, true);
  }
}

// In a parent 200 wide, an xOffset of 10 from the right gives x = 190, or 90 with the half-width
// anchor added. farEdge makes the offset apply to the control's far side: a width of 50 turns 190
// into 140. The position must therefore be computed again whenever the width changes.
void CControl::layoutPosition() {
  if (parent) {
    parentWidth = parent->width;
    parentHeight = parent->height;
  }
  int halfW = (positionAnchors & kPosHalfWidth) ? parentWidth / 2 : 0;
  int halfH = (positionAnchors & kPosHalfHeight) ? parentHeight / 2 : 0;
  x = xOffset + halfW;
  y = yOffset + halfH;
  if (positionAnchors & kPosFromRight) {
    x = parentWidth - xOffset - halfW;
    if (farEdge) x -= width;
  }
  if (positionAnchors & kPosFromBottom) {
    y = parentHeight - yOffset - halfH;
    if (farEdge) y -= height;
  }
}

// A margin counts from the parent's far edge only with the matching anchor; otherwise it is the
// edge's own coordinate. With pw = 200, rightMargin = 60 and x = 10, the width is 130 with the
// anchor and 50 without. A parent dimension of 0 leaves that side as it was. x and y must be set
// beforehand.
void CControl::layoutSize(int pw, int ph) {
  if (sizeAnchors & kSizeFixed) return;
  std::unique_lock<std::recursive_mutex> guard;
  if (sizeLock) guard = std::unique_lock<std::recursive_mutex>(*sizeLock);
  int halfW = (sizeAnchors & kSizeHalfWidth) ? pw / 2 : 0;
  int halfH = (sizeAnchors & kSizeHalfHeight) ? ph / 2 : 0;
  int right = (sizeAnchors & kSizeRightFromParent) ? pw - rightMargin - halfW : rightMargin + halfW;
  int bottom = (sizeAnchors & kSizeBottomFromParent) ? ph - bottomMargin - halfH : bottomMargin + halfH;
  if (pw) width = right - x;
  if (ph) height = bottom - y;
}

CControl* CControl::root() {
  CControl* c = this;
  while (c->parent) c = c->parent;
  return c;
}

void CControl::setWindow(Hwnd window) {
  hwnd = window;
  for (CControl* c = firstChild; c; c = c->nextSibling) c->setWindow(window);
}

Font* CControl::inheritedFont() const {
  for (const CControl* c = this; c; c = c->parent) {
    if (c->font) return c->font;
  }
  return nullptr;
}

const ColorRef* CControl::inheritedTextColor() const {
  for (const CControl* c = this; c; c = c->parent) {
    if (c->textColor) return c->textColor;
  }
  return nullptr;
}

const Brush* CControl::inheritedBrush() const {
  for (const CControl* c = this; c; c = c->parent) {
    if (c->brush) return c->brush;
  }
  return nullptr;
}

void CControl::setBackground(const SkinImage* image, int mode, int frames) {
  background = image ? std::make_unique<ImageStrip>(image, mode, frames) : nullptr;
}

void CControl::setIcon(const SkinImage* image, int mode, int frames) {
  icon = image ? std::make_unique<ImageStrip>(image, mode, frames) : nullptr;
}

void CControl::setFocus() {
  // Drops any focus path below this control, so that the marked path ends here.
  refocus(0);
  for (CControl* c = this; c->parent; c = c->parent) {
    CControl* p = c->parent;
    if (p->focusChild != c) {
      // Another branch held the focus: clear it so that only one path is marked.
      if (p->focusChild) p->focusChild->refocus(0);
      p->focusChild = c;
    }
    p->mark(kCsFocused);
  }
  mark(kCsFocused);
  repaint();
}

// Follows the focus path down and repaints its last control. With keep set, the path stays; with
// 0, each link and flag on the way is cleared, which is why next is read before the link goes.
void CControl::refocus(int keep) {
  if (!(state & kCsFocused)) return;
  CControl* c = this;
  while (true) {
    CControl* next = c->focusChild;
    if (!keep) {
      c->focusChild = nullptr;
      c->unmark(kCsFocused);
    }
    if (!next) break;
    c = next;
  }
  c->repaint();
}

// Every ancestor points at its child on the way down, so routeMouse finds the holder from the root
// even when the pointer is outside it. Without a window only these links change.
void CControl::setCapture(bool on) {
  CControl* below = this;
  for (CControl* a = parent; a; a = a->parent) {
    a->captureChild = on ? below : nullptr;
    below = a;
  }
  if (!hwnd) return;
  if (on) {
    SetCapture(hwnd);
  } else if (GetCapture() == hwnd) {
    ReleaseCapture();
  }
}

// The first visible child under the point decides, and a child without a text falls back to its
// nearest ancestor's. Both edges count as inside, as in routeMouse: a width of 50 accepts 0 to 50.
const char* CControl::tooltipAt(int px, int py) const {
  for (const CControl* c = firstChild; c; c = c->nextSibling) {
    if (!(c->state & kCsVisible)) continue;
    int cx = px - c->x, cy = py - c->y;
    if (cx >= 0 && cx <= c->width && cy >= 0 && cy <= c->height) {
      const char* t = c->tooltipAt(cx, cy);
      return t ? t : tooltip;
    }
  }
  return tooltip;
}

int CControl::routeMouse(uint32_t code, int px, int py, int extra) {
  // A childless control answers 0, and the caller then offers the event to its OnMouse.
  if (!firstChild) return 0;
  if (CControl* c = captureChild) {
    // A control that vanished in the middle of a drag still has to see the button go up.
    if (!(c->state & kCsVisible)) code = kWmLButtonUp;
    int r = c->routeMouse(code, px - c->x, py - c->y, extra);
    if (r) return r;
    return c->OnMouse(code, px - c->x, py - c->y, extra);
  }
  // Tested after the capture branch, so that a hidden container still passes the button-up on to
  // the control being dragged.
  if (!(state & kCsVisible)) return 0;
  int result = 0;
  for (CControl* c = firstChild; c; c = c->nextSibling) {
    if (!(c->state & kCsVisible)) continue;
    int cx = px - c->x, cy = py - c->y;
    // The wheel goes to a child marked as hovered before its bounds are tested.
    if (code == kWmMouseWheel && (c->state & kCsHover)) {
      int r = c->OnMouse(code, cx, cy, extra);
      if (r) return r;
    }
    if (cx >= 0 && cx <= c->width && cy >= 0 && cy <= c->height) {
      int r = c->routeMouse(code, cx, cy, extra);
      if (!r) r = c->OnMouse(code, cx, cy, extra);
      if (r) {
        c->mark(kCsHover);
        return r;
      }
      result = r;
    } else {
      c->unmark(kCsHover);
    }
  }
  return result;
}

int CControl::paintClipped(Dc& dc, const Rect& r, int hl, int ht) {
  ClipScope clip(dc, r);
  return Paint(dc, r.left, r.top, r.right, r.bottom, hl, ht);
}

void CControl::paintChildren(Dc& dc, const Rect& r, int v) {
  for (CControl* c = firstChild; c; c = c->nextSibling) c->paintPass(dc, r, v);
}

// v carries the part of the parent hidden above r: a child with y = 30 in a parent hidden by 20
// starts 10 below r.top.
void CControl::paintPass(Dc& dc, const Rect& r, int v) {
  if (!(state & kCsVisible)) return;
  int left = r.left + x;
  if (left > r.right) return;
  int top = r.top + y + v;
  if (top > r.bottom) return;
  Font* oldFont = nullptr;
  ColorRef oldColor = 0;
  bool selected = !layoutOnly;
  if (selected) {
    // The font and colour stay selected while the children paint, which is how children without
    // their own inherit them. Without its own, the control only reads the current ones, so the
    // restore below changes nothing.
    oldFont = font ? dc.SelectFont(font) : dc.font();
    oldColor = textColor ? dc.SetTextColor(*textColor) : dc.textColor();
  }
  int ht = 0, hl = 0;
  if (top < r.top) {
    ht = r.top - top;
    top = r.top;
  }
  if (left < r.left) {
    hl = r.left - left;
    left = r.left;
  }
  int right = std::min(r.right, r.left + x + width);
  int bottom = std::min(r.bottom, top + height);
  if (left < right && top < bottom) {
    // What repaint() needs later. A control clipped away completely keeps the values of its last
    // drawing.
    absX = left;
    absY = top;
    visibleWidth = right - left;
    visibleHeight = bottom - top;
    hiddenLeft = hl;
    hiddenTop = ht;
    targetDc = &dc;
    Rect drawn{left, top, right, bottom};
    if (parent) parent->lastChildRect = drawn;
    if (!layoutOnly) {
      if (brush) FillRect(dc, drawn, *brush);
      if (background) {
        ClipScope clip(dc, drawn);
        drawStrip(background.get(), dc, left, top, width, height, hl, ht, 0);
      }
      int rc = paintClipped(dc, drawn, hl, ht);
      // The flag is tested again because Paint may have hidden the control.
      if (rc == 0 && (state & kCsVisible)) paintChildren(dc, drawn, -ht);
    }
  }
  if (selected) {
    dc.SelectFont(oldFont);
    dc.SetTextColor(oldColor);
  }
  painted = 1;
}

int CControl::repaint() {
  if (!(state & kCsVisible) || !targetDc) return hwnd ? 0 : kRepaintNoWindow;
  painted = 0;
  // A control with no background of its own cannot erase its old pixels, so the nearest composite
  // ancestor, which fills its rectangle first, draws the whole group.
  if (!composite && !background) {
    for (CControl* a = parent; a; a = a->parent) {
      if (a->composite) return a->repaint();
    }
  }
  Dc& dc = *targetDc;
  Rect drawn = drawnRect();
  Font* oldFont = dc.font();
  ColorRef oldColor = dc.textColor();
  // Outside a paint pass no ancestor has selected its font or colour into the DC, so they are
  // looked up.
  if (Font* f = inheritedFont()) dc.SelectFont(f);
  if (const ColorRef* c = inheritedTextColor()) dc.SetTextColor(*c);
  if (fillBackground || composite) {
    if (const Brush* b = inheritedBrush()) FillRect(dc, drawn, *b);
  }
  if (background) {
    ClipScope clip(dc, drawn);
    drawStrip(background.get(), dc, absX, absY, width, height, hiddenLeft, hiddenTop, 0);
  }
  int rc = paintClipped(dc, drawn, hiddenLeft, hiddenTop);
  // Children are placed against the control's real top, as in the paint pass.
  if (rc == 0) paintChildren(dc, drawn, -hiddenTop);
  dc.SelectFont(oldFont);
  dc.SetTextColor(oldColor);
  painted = 1;
  if (!hwnd) return kRepaintNoWindow;
  InvalidateRect(hwnd, nullptr);
  return 0;
}

int CPanel::Paint(Dc& dc, int left, int top, int right, int bottom, int, int hiddenTop_) {
  absX = left;
  absY = top;
  visibleWidth = right - left;
  visibleHeight = bottom - top;
  targetDc = &dc;
  paintChildren(dc, Rect{left, top, right, bottom}, -hiddenTop_);
  return 1;
}

int CPanel::OnKey(uint32_t code, int keyOrChar, intptr_t keyData) {
  if ((state & kCsFocused) && focusChild) return focusChild->OnKey(code, keyOrChar, keyData);
  return 0;
}

int CPanel::OnMouse(uint32_t code, int px, int py, int extra) {
  // Inside a tree the routing has already reached this panel's children; only a panel at
  // the top of a tree (a window's root, a list item's panel) routes by itself.
  if (parent) return 0;
  return routeMouse(code, px - x, py - y, extra);
}

void CPanel::OnParentResize(int pw, int ph) {
  if (!parent) {
    parentWidth = pw;
    parentHeight = ph;
  }
  // Size comes first because a far-edge position subtracts the new width and height.
  layoutSize(pw, ph);
  layoutPosition();
  if (!relayLayout) return;
  for (CControl* c = firstChild; c; c = c->nextSibling) {
    // The panel sizes its children itself, since the base OnParentResize only moves a control.
    c->layoutSize(width, height);
    c->OnParentResize(width, height);
  }
}

}  // namespace zolu
