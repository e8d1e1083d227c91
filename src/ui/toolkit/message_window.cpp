/*
 * Builds a modal message box whose size follows from its text. The constructor cleans the text,
 * measures it, centres the box in the work area and then resizes the root control and the
 * offscreen picture to match. CreateControls relies on the width fixed there to place the buttons.
 * Each button reaches onOk or onCancel through a delegate, and both end in OnClose; onOk alone
 * sets the result to 1 first.
 */
#include "ui/toolkit/message_window.h"

#include <algorithm>

#include "platform/gfx/text.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/label.h"

namespace zolu {

Size CMessageWindow::measure(const char* text, Font* font, const Rect& work) {
  int textWidth = 0, lineFeeds = 0;
  if (text && font) {
    int lineWidth = 0;
    for (const char* p = text; *p; ++p) {
      uint8_t c = static_cast<uint8_t>(*p);
      if (c == '\n') {
        ++lineFeeds;
        textWidth = std::max(textWidth, lineWidth);
        lineWidth = 0;
        continue;
      }
      lineWidth += font->CharWidth(c == '\r' ? ' ' : c);
    }
    // The last line has no line feed to close it, so it is compared here.
    textWidth = std::max(textWidth, lineWidth);
  } else if (text) {
    for (const char* p = text; *p; ++p) lineFeeds += *p == '\n';
  }
  int workWidth = work.width(), workHeight = work.height();
  int w = 280, lines = lineFeeds;
  if (textWidth + 40 > 280) w = textWidth + 43;
  // A box wider than the work area is cut to it, and wrapped lines are estimated from the widest
  // line: 2500 pixels in 1024 add two.
  if (workWidth > 0 && w > workWidth) {
    w = workWidth;
    lines += textWidth / workWidth;
  }
  int h = lines * 16 + 114;
  if (lines * 16 > workHeight - 80) h = workHeight;
  return Size{w, h};
}

CMessageWindow::CMessageWindow(Hwnd ownerHandle, const char* t, int kind_)
    : CDialogWindow(defaultSpec(ownerHandle)), text(t ? t : ""), kind(kind_) {
  // A lone carriage return is shown as a space, as it is measured.
  for (char& c : text) {
    if (c == '\r') c = ' ';
  }
  Rect work = GuiStarted() ? GetWorkArea() : Rect{0, 0, 1024, 768};
  Size s = measure(text.c_str(), offscreenDc.font(), work);
  width = s.cx;
  height = s.cy;
  x = initialX = work.left + (work.width() - width) / 2;
  y = initialY = work.top + (work.height() - height) / 2;
  // The minimum size must not exceed the size just computed for a short text.
  minWidth = std::min(minWidth, width);
  minHeight = std::min(minHeight, height);
  root->OnParentResize(width, height);
  offscreen.Create(width, height);
}

void CMessageWindow::onOk(intptr_t) {
  modalResult = 1;
  OnClose();
}

void CMessageWindow::onCancel(intptr_t) { OnClose(); }

void CMessageWindow::CreateControls() {
  createCaptionButtons();
  panel = new CFramePanel(root.get(), 0, 9, 35, kSizeRightFromParent | kSizeBottomFromParent, 9, 37, 9, 9,
                          &skinImages[kSkinFrame]);
  panel->brush = &lightBrush;
  label = new CLabel(panel, 0, 9, 9, kSizeRightFromParent | kSizeBottomFromParent, 9, 9, text.c_str());
  label->format = 0x1010;
  // The window owns the delegate and the button gets a plain pointer, so the delegate is created
  // first.
  okDelegate = std::make_unique<CMethodDelegate<CMessageWindow>>(this, &CMessageWindow::onOk);
  // The offset counts from the right edge. With Cancel at 10, Ok stands at 110; alone in a
  // 280-pixel box it stands at (280 - 100) / 2 = 90.
  int okOffset = kind == kMessageOkCancel ? 110 : (width - 100) / 2;
  okButton = new CPushButton(root.get(), okOffset, 7, kPosFromRight | kPosFromBottom, &skinImages[kSkinBtUp],
                             &skinImages[kSkinBtDown], okDelegate.get());
  okButton->setCaption("Ok");
  if (kind == kMessageOkCancel) {
    cancelDelegate = std::make_unique<CMethodDelegate<CMessageWindow>>(this, &CMessageWindow::onCancel);
    cancelButton = new CPushButton(root.get(), 10, 7, kPosFromRight | kPosFromBottom, &skinImages[kSkinBtUp],
                                   &skinImages[kSkinBtDown], cancelDelegate.get());
    cancelButton->setCaption("Cancel");
  }
}

}  // namespace zolu
