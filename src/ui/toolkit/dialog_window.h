// CDialogWindow, the default window (280 x 178, centred, title bar and frame, close
// button) with its modal run, and CPopupWindow, the small popup (menus, sliders) that runs
// until it is done, loses the keyboard focus or sees escape.
#pragma once
#include "ui/toolkit/window_object.h"

namespace zolu {

class CDialogWindow : public CBaseWindow {
 public:
  CDialogWindow();
  explicit CDialogWindow(const SkinWindowSpec& spec) : CBaseWindow(spec) {}
  // The default form's spec: centred in the work area, "topBar.gif" and "base.gif".
  static SkinWindowSpec defaultSpec(Hwnd owner);

  int PreTranslate(Hwnd, uint32_t, uintptr_t, intptr_t) override { return -1; }
  void Minimize() override {}
  void OnClose() override;
  void Release() override {}
  virtual void OnModalStart() = 0;

  // Shows the window as a modal dialog and returns its modal result.
  uint8_t runModal();

  uint8_t modalDone = 0;
  uint8_t modalResult = 0;
};

class CPopupWindow : public CBaseWindow {
 public:
  // (offsetX, offsetY) are added to the owner's screen rectangle; the creator may set x and
  // y to absolute screen coordinates afterwards.
  CPopupWindow(Hwnd owner, int offsetX, int offsetY, int width, int height, const SkinImage* framePicture);

  int PreTranslate(Hwnd, uint32_t, uintptr_t, intptr_t) override { return -1; }
  void Minimize() override {}
  void OnClose() override;
  void Release() override {}
  virtual void OnModalStart() {}

  // Runs the popup; the message that ended it (a click elsewhere) is still delivered to its
  // window unless it was a key-up.
  void runPopup();

  uint8_t modalDone = 0;
};

}  // namespace zolu
