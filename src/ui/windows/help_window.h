// CHelpWindow: shows the tooltip of the control under the pointer while tooltips are on.
#pragma once
#include "ui/toolkit/window_object.h"

namespace zolu {

class CEditBox;

class CHelpWindow : public CBaseWindow {
 public:
  CHelpWindow(int x, int y);
  void CreateControls() override;
  int PreTranslate(Hwnd, uint32_t, uintptr_t, intptr_t) override { return 1; }
  void Minimize() override {}
  void OnClose() override;
  void Release() override { delete this; }

  void setText(const char* text);

  CEditBox* text = nullptr;
  // Cleared when the window closes, so its owner stops using it.
  CHelpWindow** backPointer = nullptr;
};

}  // namespace zolu
