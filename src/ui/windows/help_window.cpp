#include "ui/windows/help_window.h"

#include <cstring>

#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/label.h"

namespace zolu {
namespace {

SkinWindowSpec HelpSpec(int x, int y) {
  SkinWindowSpec s;
  s.title = "Help";
  s.x = x;
  s.y = y;
  s.width = 280;
  s.height = 100;
  s.titleBar = &skinImages[kSkinTopBar];
  s.framePicture = &skinImages[kSkinBase];
  s.captionFlags = kCaptionClose;
  s.resizable = true;
  return s;
}

}  // namespace

CHelpWindow::CHelpWindow(int x_, int y_) : CBaseWindow(HelpSpec(x_, y_)) { registerForRelease(this); }

void CHelpWindow::CreateControls() {
  createCaptionButtons();
  auto* panel = new CFramePanel(root.get(), 0, 12, 35, kSizeRightFromParent | kSizeBottomFromParent, 12, 12, 9, 10,
                                &skinImages[kSkinFrame]);
  panel->brush = &lightBrush;
  text = new CEditBox(panel, 0, 10, 10, kSizeRightFromParent | kSizeBottomFromParent, 10, 10, 4096);
  text->setOptions(kTvReadOnly);
  text->whiteBackground = 0;
  // Without a white background of its own the box is redrawn on the panel's colour, so a
  // new text does not land on the old one.
  text->fillBackground = 1;
}

void CHelpWindow::setText(const char* t) {
  if (!text) return;
  text->setText(t ? t : "", t ? static_cast<int>(std::strlen(t)) : 0);
  text->repaint();
}

void CHelpWindow::OnClose() {
  Hide();
  if (hwnd) {
    Hwnd h = hwnd;
    DestroyWindow(h);
  }
  if (backPointer) *backPointer = nullptr;
  markForRelease(this);
  tooltipsEnabled = 0;
}

}  // namespace zolu
