/*
 * Draws a line of text with an optional check mark and reports what the user does to a delegate.
 * Handled keys and presses end in notify, which passes the item itself; the delegate reads
 * eventKind during the call to learn what happened. Paint derives the two extra text colours on
 * first use and highlights the line for focus or hover, and OnMouse holds the capture while the
 * pointer is over the item.
 */
#include "ui/toolkit/check_item.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/draw.h"
#include "platform/gfx/text.h"
#include "ui/toolkit/app_resources.h"

namespace zolu {

CCheckItem::CCheckItem(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_, int rightMargin_,
                       int bottomMargin_, const char* t, CDelegate* delegate_, int hoverFocus_)
    : CControl(parent_, positionAnchors_, x_, y_, sizeAnchors_, rightMargin_, bottomMargin_),
      hoverFocus(hoverFocus_),
      delegate(delegate_) {
  fillBackground = 1;
  int n = t ? static_cast<int>(std::strlen(t)) : 0;
  textLength = std::min(n, kCheckTextCapacity);
  if (textLength) std::memcpy(text, t, static_cast<size_t>(textLength));
}

int CCheckItem::Paint(Dc& dc, int left, int top, int right, int bottom, int, int ht) {
  if (!has(kCsVisible)) return -1;
  ColorRef current = dc.textColor();
  // The value 1 marks a colour not yet worked out, so the pair is derived from the text colour in
  // force at the first paint. A channel of 100 lightens to 180, while 200 would give 360 and stops
  // at 255.
  if (disabledColor == 1 || highlightColor == 1) {
    auto lighter = [](unsigned c) { return std::min(255u, c * 18 / 10); };
    disabledColor = Rgb(lighter(RedOf(current)), lighter(GreenOf(current)), lighter(BlueOf(current)));
    highlightColor = Rgb(RedOf(current) / 2, GreenOf(current) / 2, BlueOf(current) / 2);
  }
  bool lit = has(kCsFocused | kCsWindowActive) || hover;
  if (lit) FillRect(dc, Rect{left, top, right, bottom}, selectionBrush);
  int realTop = top - ht;
  Rect textRect{left + 15, realTop, right, bottom};
  if (disabled) {
    dc.SetTextColor(disabledColor);
    DrawText(dc, text, textLength, &textRect, 0x34);
  } else {
    if (checkStyle) {
      Brush ink = SolidBrush(current);
      FrameRect(dc, Rect{left + 3, realTop + 3, left + 12, realTop + 12}, ink);
      if (checked) {
        Pen pen{kPsSolid, 1, current};
        const Pen* oldPen = dc.SelectPen(&pen);
        const Brush* oldBrush = dc.SelectBrush(&ink);
        Ellipse(dc, left + 5, realTop + 5, left + 10, realTop + 10);
        // pen and ink are locals, so the Dc must not keep pointers to them.
        dc.SelectBrush(oldBrush);
        dc.SelectPen(oldPen);
      }
    }
    dc.SetTextColor(lit ? highlightColor : current);
    DrawText(dc, text, textLength, &textRect, 0x10);
  }
  // The next paint reads the Dc's text colour as its base, so the changed colour must not stay
  // behind.
  dc.SetTextColor(current);
  return 1;
}

int CCheckItem::notify(int kind) {
  eventKind = kind;
  if (delegate) delegate->Invoke(reinterpret_cast<intptr_t>(this));
  // Written after the call, so the delegate must not free the item.
  eventKind = kCheckNone;
  return kHandled;
}

int CCheckItem::OnKey(uint32_t code, int key, intptr_t) {
  if (!has(kCsVisible)) return 0;
  // A key message drops the hover highlight even when the key itself is not used.
  hover = 0;
  if (code != kWmKeyDown) return 0;
  switch (key) {
    case kVkReturn:
      // A disabled item is not toggled from the keyboard either.
      if (disabled) return 0;
      checked = !checked;
      repaint();
      return notify(kCheckToggledByKey);
    case kVkLeft:
    case kVkRight:
      return notify(kCheckSideways);
    case kVkUp:
      return notify(kCheckPrevious);
    case kVkDown:
      return notify(kCheckNext);
    default:
      return 0;
  }
}

int CCheckItem::OnMouse(uint32_t code, int px, int py, int) {
  switch (code) {
    case kWmMouseMove: {
      bool in = px > 0 && px < width && py > 0 && py < height;
      if (in) {
        if (!has(kCsCaptured)) {
          // Held so that the item sees the pointer leave.
          setCapture(true);
          mark(kCsCaptured);
        }
        hover = 1;
        if (hoverFocus && !has(kCsFocused)) setFocus();
      } else if (has(kCsCaptured)) {
        setCapture(false);
        unmark(kCsCaptured);
        hover = 0;
        if (hoverFocus) {
          refocus(0);
          unmark(kCsFocused);
        }
      }
      break;
    }
    case kWmLButtonDown:
    case kWmRButtonDown:
    case kWmLButtonDblClk:
      mark(kCsHover);
      if (!disabled) {
        checked = !checked;
        repaint();
        // The delegate already finds the new state in checked, and the early return skips a second
        // repaint.
        notify(kCheckToggledByMouse);
        return kHandled;
      }
      break;
    default:
      break;
  }
  repaint();
  return kHandled;
}

// Unlike the buttons, which are built with a fixed size, the item can take its size from the
// parent's.
void CCheckItem::OnParentResize(int pw, int ph) {
  layoutPosition();
  layoutSize(pw, ph);
}

}  // namespace zolu
