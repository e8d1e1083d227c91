// CScrollBar: a thumb dragged along a track; its value runs from 0 to the range and is
// reported to the delegate. Without a thumb picture the value is drawn as text.
#pragma once
#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"

namespace zolu {

class CScrollBar : public CControl {
 public:
  CScrollBar(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
             bool horizontal, const SkinImage* thumbPicture, CDelegate* delegate);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnKey(uint32_t code, int keyOrChar, intptr_t keyData) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  void OnParentResize(int parentWidth, int parentHeight) override;

  // The thumb position for v (clamped to the range); nothing changes while the range is 0.
  int setValue(int v);
  void setRange(int r);
  void notify();
  int track() const;
  int thumbWidth() const { return thumb.valid ? thumb.frameWidth : (horizontal ? 40 : 14); }
  int thumbHeight() const { return thumb.valid ? thumb.frameHeight : (horizontal ? 14 : 40); }

  ImageStrip thumb;
  CDelegate* delegate = nullptr;
  int thumbHidden = 0;
  char name[32] = {};
  int whiteBackground = 1;
  int thumbPosition = 0;
  int range = 0;
  int value = 0;
  uint8_t horizontal = 0;
  int grabOffset = 0;

 private:
  void applyThumbSize();
  int clampPosition(int p) const;
};

}  // namespace zolu
