#include "ui/toolkit/dialog_window.h"

namespace zolu {
namespace {

bool IsButtonDown(uint32_t m) {
  return m == kWmLButtonDown || m == kWmRButtonDown || m == kWmLButtonDblClk || m == kWmRButtonDblClk ||
         m == kWmMButtonDown;
}

}  // namespace

SkinWindowSpec CDialogWindow::defaultSpec(Hwnd owner) {
  SkinWindowSpec s;
  Rect work = GuiStarted() ? GetWorkArea() : Rect{0, 0, 1024, 768};
  s.width = 280;
  s.height = 178;
  s.x = work.left + (work.width() - 280) / 2;
  s.y = work.top + (work.height() - 94) / 2;
  s.owner = owner;
  s.titleBar = &skinImages[kSkinTopBar];
  s.framePicture = &skinImages[kSkinBase];
  s.captionFlags = kCaptionClose;
  s.style = 0x90000000;
  return s;
}

CDialogWindow::CDialogWindow() : CBaseWindow(defaultSpec(0)) {}

void CDialogWindow::OnClose() {
  modalDone = 1;
  if (!owner) PostQuitMessage(0);
}

uint8_t CDialogWindow::runModal() {
  modalDone = 0;
  ensureCreated();
  root->mark(kCsWindowActive, true);
  show(kSwShowNormal);
  OnModalStart();
  bool ownerAlive = owner && IsWindow(owner);
  if (ownerAlive) EnableWindow(owner, false);
  Msg m;
  while (!modalDone) {
    int r = GetMessage(&m);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(m.wparam));  // the outer loop still has to end
      break;
    }
    if (r < 0) break;
    if (m.message == kWmKeyUp && m.wparam == static_cast<uintptr_t>(kVkEscape) && m.hwnd == hwnd) break;
    if (owner && m.hwnd == owner && m.message != kWmPaint && IsWindow(owner)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (owner && IsWindow(owner)) EnableWindow(owner, true);
  if (hwnd) DestroyWindow(hwnd);
  if (owner && IsWindow(owner)) SetFocus(owner);
  return modalResult;
}

CPopupWindow::CPopupWindow(Hwnd ownerHandle, int offsetX, int offsetY, int w, int h, const SkinImage* framePicture)
    : CBaseWindow([&] {
        SkinWindowSpec s;
        Rect r;
        if (ownerHandle && GuiStarted() && GetWindowRect(ownerHandle, &r) == 0) {
          s.x = r.left + offsetX;
          s.y = r.top + offsetY;
        } else {
          s.x = offsetX;
          s.y = offsetY;
        }
        s.width = w;
        s.height = h;
        s.owner = ownerHandle;
        s.framePicture = framePicture;
        s.captionFlags = 0;
        s.style = 0x90000000;
        s.exStyle = kWsExToolWindow;
        return s;
      }()) {}

void CPopupWindow::OnClose() {
  modalDone = 1;
  if (!owner) PostQuitMessage(0);
}

void CPopupWindow::runPopup() {
  modalDone = 0;
  ensureCreated();
  root->mark(kCsWindowActive, true);
  show(kSwShowNormal);
  OnModalStart();
  Msg m;
  bool pending = false;  // m ended the run without being dispatched
  while (!modalDone && hwnd && GetFocus() == hwnd) {
    int r = GetMessage(&m);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(m.wparam));
      break;
    }
    if (r < 0) break;
    if (m.message == kWmKeyUp && m.wparam == static_cast<uintptr_t>(kVkEscape) && m.hwnd == hwnd) {
      pending = true;
      break;
    }
    // A press on another window takes the focus from the popup before it arrives there.
    if (IsButtonDown(m.message) && m.hwnd && m.hwnd != hwnd) {
      pending = true;
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (hwnd) DestroyWindow(hwnd);
  if (pending && m.hwnd && IsWindow(m.hwnd)) {
    SetFocus(m.hwnd);
    // The click that closed the popup still reaches the window it was meant for. It is
    // handed over at once rather than posted again: its button-up may be queued already,
    // and must not arrive before it.
    if (m.message != kWmKeyUp) DispatchMessage(&m);
  } else if (owner && IsWindow(owner) && !GetFocus()) {
    SetFocus(owner);
  }
}

}  // namespace zolu
