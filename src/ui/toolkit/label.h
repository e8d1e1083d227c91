// CLabel, a static text drawn with DrawText, and CFramePanel, a container drawn with a
// nine-slice frame.
#pragma once
#include "ui/toolkit/control.h"

namespace zolu {

// Counts text bytes without the terminating zero, which is why the buffer below is one larger.
constexpr int kLabelCapacity = 511;

class CLabel : public CControl {
 public:
  CLabel(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
         const char* text);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  void OnParentResize(int parentWidth, int parentHeight) override;
  void setText(const char* text);

  // setText keeps this zero-terminated and length at no more than kLabelCapacity; code writing
  // here directly must keep both in step.
  char text[kLabelCapacity + 1] = {};
  int length = 0;
  // Handed to DrawText unchanged at each paint.
  unsigned format = 0x10;
};

class CFramePanel : public CPanel {
 public:
  CFramePanel(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin,
              int bottomMargin, int borderX, int borderY, const SkinImage* framePicture);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  // Answers zero for each mouse message without calling CPanel::OnMouse, so nothing is forwarded
  // to the children from here.
  int OnMouse(uint32_t, int, int, int) override { return 0; }

  FrameImage frame;
};

}  // namespace zolu
