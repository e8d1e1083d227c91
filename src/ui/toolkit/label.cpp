/*
 * Draws a static text, and a panel that paints a nine-slice frame before handing over to
 * CPanel::Paint. The label copies its text into a fixed buffer, so the caller's string need not
 * outlive the call.
 */
#include "ui/toolkit/label.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/text.h"

namespace zolu {

CLabel::CLabel(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_, int rightMargin_,
               int bottomMargin_, const char* t)
    : CControl(parent_, positionAnchors_, x_, y_, sizeAnchors_, rightMargin_, bottomMargin_) {
  setText(t);
}

// Null gives an empty label. Longer text is cut: 600 bytes keep the first 511, and the zero goes
// to index 511, the buffer's last byte. No repaint is requested.
void CLabel::setText(const char* t) {
  int n = t ? static_cast<int>(std::strlen(t)) : 0;
  length = std::min(n, kLabelCapacity);
  if (length) std::memcpy(text, t, static_cast<size_t>(length));
  text[length] = 0;
}

int CLabel::Paint(Dc& dc, int left, int top, int right, int bottom, int, int hiddenTop_) {
  if (!has(kCsVisible)) return -1;
  // Text cut at the top keeps its place against the label's real top.
  Rect r{left, top - hiddenTop_, right, bottom};
  DrawText(dc, text, length, &r, format);
  return 0;
}

void CLabel::OnParentResize(int pw, int ph) {
  layoutSize(pw, ph);
  layoutPosition();
}

CFramePanel::CFramePanel(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_,
                         int rightMargin_, int bottomMargin_, int borderX, int borderY, const SkinImage* picture)
    : CPanel(parent_, positionAnchors_, x_, y_, sizeAnchors_, rightMargin_, bottomMargin_),
      frame(picture, borderX, borderY, 1) {}

int CFramePanel::Paint(Dc& dc, int left, int top, int right, int bottom, int hl, int ht) {
  if (!has(kCsVisible)) return -1;
  // Sides under one and a half times the border size are refused, contents included: with a
  // borderWidth of 9, 13 pixels fail and 14 pass.
  if (2 * (right - left) < 3 * frame.borderWidth || 2 * (bottom - top) < 3 * frame.borderHeight) return -2;
  if (!background) tileFrameCentre(&frame, dc, left, top, right, bottom, 0);
  drawFrameBorder(&frame, dc, left, top, right, bottom, 0);
  return CPanel::Paint(dc, left, top, right, bottom, hl, ht);
}

}  // namespace zolu
