/*
 * Turns a thumb's pixel position into a value from 0 to the range, and back. The value leads:
 * setValue derives the thumb position from it, while a drag derives the value from the pointer and
 * then lets notify realign the thumb. setValue itself reports nothing; key, drag and resize
 * handling call notify, which invokes the delegate. A range of 0 turns the bar off for painting,
 * keys and new drags, so a range has to be set before a value.
 */
#include "ui/toolkit/scroll_bar.h"

#include <algorithm>
#include <cstdio>

#include "platform/gfx/draw.h"
#include "platform/gfx/text.h"

namespace zolu {

CScrollBar::CScrollBar(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_, int rightMargin_,
                       int bottomMargin_, bool horizontal_, const SkinImage* picture, CDelegate* delegate_)
    : CControl(parent_, positionAnchors_, x_, y_, sizeAnchors_, rightMargin_, bottomMargin_),
      thumb(picture, kStripTransparent, 1),
      delegate(delegate_),
      horizontal(horizontal_ ? 1 : 0) {
  relayLayout = 0;
  farEdge = 1;
  if (!thumb.valid) fillBackground = 1;
  applyThumbSize();
  layoutPosition();
}

// The thumb dictates the bar's thickness; the length along the track comes from the layout.
void CScrollBar::applyThumbSize() {
  if (horizontal) {
    height = thumbHeight();
  } else {
    width = thumbWidth();
  }
}

// The distance the thumb can travel. It is zero or negative when the bar is no longer than its
// thumb, which setValue, notify and the drag code test for.
int CScrollBar::track() const { return horizontal ? width - thumbWidth() : height - thumbHeight(); }

int CScrollBar::clampPosition(int p) const {
  if (p < 0 || p > 30000) return 0;
  return std::min(p, std::max(0, track()));
}

// With a bar 200 high, a thumb of 40 and a range of 400, value 100 puts the thumb at 100 * 160 /
// 400 = 40. The product is formed in 64 bits because a large range times the track could overflow
// an int.
int CScrollBar::setValue(int v) {
  if (range == 0) return thumbPosition;
  v = std::clamp(v, 0, range);
  value = v;
  int t = track();
  thumbPosition = t > 0 ? static_cast<int>(static_cast<int64_t>(v) * t / range) : 0;
  return thumbPosition;
}

// Losing the range during a drag ends the drag and releases the mouse. The value and thumb
// position are left as they are, even if the new range is smaller.
void CScrollBar::setRange(int r) {
  if (r <= 0 && has(kCsCaptured)) {
    setCapture(false);
    unmark(kCsCaptured);
  }
  range = std::max(r, 0);
}

// Nothing is reported before the first paint or while there is no track or range.
void CScrollBar::notify() {
  int t = track();
  if (!painted || t <= 0 || thumbPosition > 4999 || range <= 0) return;
  // Snaps the thumb to the whole value. With range 3 and track 160, a drag to 100 gives value 1,
  // and the thumb goes back to 53. After a resize this same step fits the thumb to the new track.
  thumbPosition = static_cast<int>(static_cast<int64_t>(t) * value / range);
  if (delegate) delegate->Invoke(value);
}

// Returns -1 when invisible, 1 when there is no thumb to show and 0 otherwise.
int CScrollBar::Paint(Dc& dc, int left, int top, int right, int bottom, int, int ht) {
  if (!has(kCsVisible)) return -1;
  if (range <= 0) return 1;
  if (!background && whiteBackground) FillRect(dc, Rect{left, top, right, bottom}, SolidBrush(0xFFFFFF));
  if (thumbHidden) return 1;
  int tw = thumbWidth(), th = thumbHeight();
  Rect r = horizontal ? Rect{left + thumbPosition, top, left + thumbPosition + tw, top + th}
                      : Rect{left, top + thumbPosition - ht, left + tw, top + thumbPosition - ht + th};
  if (!horizontal && r.bottom > bottom) r.bottom = bottom;
  if (r.empty()) return 0;
  if (thumb.valid) {
    // The clip trims a thumb cut off at the bottom, while drawStrip still gets the full size, so
    // the picture is not squeezed.
    ClipScope clip(dc, r);
    drawStrip(&thumb, dc, r.left, r.top, tw, th, 0, 0, 0);
  } else {
    char label[64];
    int n = std::snprintf(label, sizeof label, "%s=%u", name, static_cast<unsigned>(value));
    DrawText(dc, label, std::min(n, static_cast<int>(sizeof label) - 1), &r, 0x1000);
  }
  return 0;
}

int CScrollBar::OnKey(uint32_t code, int key, intptr_t) {
  if (code != kWmKeyDown || range <= 0) return 0;
  int delta = 0;
  // Page keys move the value by the track length in pixels, arrow keys by 10; setValue clamps the
  // result, and at either end no change means no report.
  if (key == kVkPrior) delta = -track();
  else if (key == kVkNext) delta = track();
  else if ((!horizontal && key == kVkUp) || (horizontal && key == kVkLeft)) delta = -10;
  else if ((!horizontal && key == kVkDown) || (horizontal && key == kVkRight)) delta = 10;
  if (delta == 0) return 0;
  int old = value;
  setValue(value + delta);
  thumbPosition = clampPosition(thumbPosition);
  if (value != old) {
    notify();
    repaint();
  }
  return 0;
}

int CScrollBar::OnMouse(uint32_t code, int px, int py, int) {
  int along = horizontal ? px : py;
  int size = horizontal ? thumbWidth() : thumbHeight();
  switch (code) {
    case kWmMouseMove:
      if (has(kCsCaptured)) {
        // The position is computed from the pointer and the offset saved at the press, so the
        // snapping in notify does not build up over a drag.
        int pos = clampPosition(along - grabOffset);
        int t = track();
        if (t <= 0) return 0x201;
        thumbPosition = pos;
        value = static_cast<int>(static_cast<int64_t>(range) * pos / t);
        notify();
        repaint();
        return 0x201;
      }
      if (range > 0 && along > thumbPosition && along < thumbPosition + size) {
        SetCursorShape(horizontal ? CursorShape::SizeWE : CursorShape::SizeNS);
        return kHandled;
      }
      return 0;
    case kWmLButtonDown:
      if (range <= 0 || px < 0 || px > width || py < 0 || py > height) return 0;
      if (!(along > thumbPosition && along < thumbPosition + size)) return 0;  // the bare track does nothing
      setFocus();
      setCapture(true);
      mark(kCsCaptured);
      // Keeps the pressed spot under the pointer: thumb at 40, press at 50, offset 10; moving to
      // 70 puts the thumb at 60.
      grabOffset = along - thumbPosition;
      return kTookCapture;
    case kWmLButtonUp:
      if (!has(kCsCaptured)) return 0;
      setCapture(false);
      unmark(kCsCaptured);
      return kReleasedCapture;
    default:
      return 0;
  }
}

void CScrollBar::OnParentResize(int pw, int ph) {
  // The layout may change both dimensions, so the thickness is restored from the thumb before the
  // bar is positioned. notify then realigns the thumb and calls the delegate although the value is
  // unchanged.
  layoutSize(pw, ph);
  applyThumbSize();
  layoutPosition();
  if (width > 0 && height > 0) notify();
}

}  // namespace zolu
