// CCheckItem: a line of text that can be checked (check boxes of the settings pages, the
// entries of the tray menu). The delegate receives the item; eventKind says why.
#pragma once
#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"

namespace zolu {

enum CheckEvent : int {
  kCheckNone = 0,
  kCheckPrevious = 1,
  kCheckNext = 2,
  kCheckToggledByKey = 3,
  kCheckSideways = 4,
  kCheckToggledByMouse = 100,
};

constexpr int kCheckTextCapacity = 63;

class CCheckItem : public CControl {
 public:
  CCheckItem(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
             const char* text, CDelegate* delegate, int hoverFocus);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnKey(uint32_t code, int keyOrChar, intptr_t keyData) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  void OnParentResize(int parentWidth, int parentHeight) override;

  int hoverFocus = 0;
  CDelegate* delegate = nullptr;
  int checked = 0;
  int eventKind = kCheckNone;
  int disabled = 0;
  int checkStyle = 0;
  int hover = 0;
  char text[kCheckTextCapacity + 1] = {};
  int textLength = 0;
  // 1 = derive from the DC's text colour at the first paint.
  ColorRef disabledColor = 1, highlightColor = 1;

 private:
  int notify(int kind);
};

}  // namespace zolu
