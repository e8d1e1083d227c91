/*
 * Turns two levels into counts of lit bars and paints them. setLevels stores counts and full flags
 * in atomics, so the writing thread needs no lock, and drawRows reads them later. Paint records
 * the position that later partial draws rely on.
 */
#include "ui/windows/level_meter.h"

#include <algorithm>

#include "platform/gfx/draw.h"

namespace zolu {

CLevelMeter::CLevelMeter(CControl* parent_, int x_, int y_, int positionAnchors_, CDelegate* delegate_)
    : CControl(parent_, positionAnchors_, x_, y_, kSizeFixed, 0, 0), delegate(delegate_) {
  width = 21;
  height = 7;
  farEdge = 1;
  layoutPosition();
}

int CLevelMeter::barCount(int value, int total) {
  if (total <= 0) return 0;
  // The extra half lets the last bar light before the full value: 50 of 100 gives 3.75, so 3 bars,
  // while 94 of 100 gives 7.05, so 7.
  return static_cast<int>((kBars + 0.5) * value / total);
}

bool CLevelMeter::setLevels(int first, int second, int total) {
  int s = barCount(second, total), f = barCount(first, total);
  secondFull.store(second == total ? 1 : 0);
  firstFull.store(first == total ? 1 : 0);
  bool changed = s != secondCount.exchange(s);
  // The exchange stands left of the || so that it runs even when the other count has already
  // changed.
  changed = (f != firstCount.exchange(f)) || changed;
  return changed;
}

void CLevelMeter::takeColors(Dc& dc, int left, int top) {
  // The value 1 means not yet taken. The pixel must be read before a bar covers it; each channel
  // then grows by a fifth, so 100 becomes 120 and 230 stops at 255.
  if (offColor == 1) {
    ColorRef under = GetPixel(dc, left, top + 1);
    if (under == 0xFFFFFFFF) under = 0;
    auto up = [](ColorRef c, int shift) {
      int v = static_cast<int>((c >> shift) & 0xFF) * 12 / 10;
      return static_cast<ColorRef>(std::min(v, 255)) << shift;
    };
    offColor = up(under, 0) | up(under, 8) | up(under, 16);
  }
  if (barColor == 1) {
    const ColorRef* c = inheritedTextColor();
    barColor = c ? *c : kDefaultBarColor;
  }
}

void CLevelMeter::drawRow(Dc& dc, int left, int top, int lit, bool leftRed, bool rightRed) {
  Brush off = SolidBrush(offColor), bar = SolidBrush(barColor), red = SolidBrush(kFullColor);
  // Bars are two pixels wide at a pitch of three, so seven fill the 21 pixel width.
  for (int i = lit; i < barTotal; ++i) FillRect(dc, Rect{left + 3 * i, top, left + 3 * i + 2, top + 2}, off);
  for (int i = 0; i < barTotal; ++i) {
    int bx = left + 3 * i;
    FillRect(dc, Rect{bx, top + 2, bx + 2, top + 3}, bar);
    if (i < lit) {
      FillRect(dc, Rect{bx, top, bx + 1, top + 2}, leftRed ? red : bar);
      FillRect(dc, Rect{bx + 1, top, bx + 2, top + 2}, rightRed ? red : bar);
    }
  }
}

int CLevelMeter::drawRows(Dc& dc, bool force) {
  int left = absX - hiddenLeft, top = absY - hiddenTop;
  takeColors(dc, left, top);
  int f = std::clamp(firstCount.load(), 0, barTotal), s = std::clamp(secondCount.load(), 0, barTotal);
  bool sFull = secondFull.load() != 0, fFull = firstFull.load() != 0;
  int rows = 0;
  if (force || s != drawnSecond) {
    drawRow(dc, left, top, s, sFull, fFull);
    drawnSecond = s;
    ++rows;
  }
  if (force || f != drawnFirst) {
    drawRow(dc, left, top + 4, f, sFull, fFull);
    drawnFirst = f;
    ++rows;
  }
  return rows;
}

int CLevelMeter::Paint(Dc& dc, int left, int top, int, int, int, int) {
  if (!has(kCsVisible)) return -1;
  absX = left;
  absY = top;
  drawRows(dc, true);
  return 0;
}

int CLevelMeter::OnMouse(uint32_t code, int, int, int) {
  if (code != kWmLButtonDown && code != kWmRButtonDown && code != kWmMButtonDown) return 0;
  if (delegate) delegate->Invoke(reinterpret_cast<intptr_t>(this));
  return kHandled;
}

}  // namespace zolu
