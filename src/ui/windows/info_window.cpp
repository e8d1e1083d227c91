/*
 * Shows log lines in a list and turns a double click on one into an address for the number box.
 * addLine and painting share the list's lock; onActivate cuts the address out with addressOf and
 * passes it to putNumber. Closing only hides the window, so the list stays and goes on taking
 * lines.
 */
#include "ui/windows/info_window.h"

#include <cstring>

#include "ui/toolkit/list_view.h"

namespace zolu {

SkinWindowSpec CInfoWindow::spec() {
  SkinWindowSpec s;
  // Without a running GUI a 1024 by 768 area stands in, which puts the window at x 372, y 284.
  Rect work = GuiStarted() ? GetWorkArea() : Rect{0, 0, 1024, 768};
  s.title = "Info";
  s.width = 280;
  s.height = 200;
  s.x = work.left + (work.width() - 280) / 2;
  s.y = work.top + (work.height() - 200) / 2;
  s.titleBar = &skinImages[kSkinTopBar];
  s.framePicture = &skinImages[kSkinBase];
  s.captionFlags = kCaptionClose;
  s.resizable = true;
  s.creationFlags = 12;
  return s;
}

CInfoWindow::CInfoWindow() : CBaseWindow(spec()) {}

void CInfoWindow::CreateControls() {
  createCaptionButtons();
  activateDelegate = std::make_unique<CMethodDelegate<CInfoWindow>>(this, &CInfoWindow::onActivate);
  // Lines arrive from engine threads while the window paints: the list takes its lock.
  log = new CListView(root.get(), 0, 12, 35, kSizeRightFromParent | kSizeBottomFromParent, 12, 12,
                      &skinImages[kSkinFrame], &skinImages[kSkinSlSmall], 9, 10, activateDelegate.get(), nullptr,
                      true);
  log->whiteBackground = 0;
  log->highlightSelection = 0;
  log->setEmptyText("No info");
}

int CInfoWindow::PreTranslate(Hwnd, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message == kWmKeyUp && wparam == static_cast<uintptr_t>(kVkEscape)) {
    OnClose();
    return 0;
  }
  return 1;
}

void CInfoWindow::OnClose() {
  if (openFlag) *openFlag = 0;
  Hide();
}

void CInfoWindow::addLine(const char* header, int headerLength, const char* text, int length) {
  if (!log) return;
  // Held from the count to the prepend, otherwise two threads could both see 99 lines and leave
  // 101.
  std::lock_guard<std::recursive_mutex> hold(log->lock);
  if (log->count() >= kCallLogLines) log->removeLast();
  log->prepend(new CTextItem(2, header, headerLength, text, length), true, true);
}

int CInfoWindow::addressOf(const char* line, int length, const char** start) {
  // In "To sip:42@pbx ok" the match is at 3, from is 7 and to stops at the space at 13, giving
  // length 6. The unsigned casts keep bytes above 127 from counting as control characters.
  for (int i = 0; i + 4 <= length; ++i) {
    if (static_cast<uint8_t>(line[i]) < 0x20) break;
    if (std::strncmp(line + i, "sip:", 4) != 0) continue;
    int from = i + 4, to = from;
    while (to < length && static_cast<uint8_t>(line[to]) > 0x20) ++to;
    if (start) *start = line + from;
    return to - from;
  }
  return 0;
}

void CInfoWindow::onActivate(intptr_t value) {
  auto* item = reinterpret_cast<CListItem*>(value);
  if (!item || !putNumber) return;
  const char* address = nullptr;
  int n = addressOf(item->GetText(), item->GetTextLength(), &address);
  if (n > 0) putNumber(address, n);
}

}  // namespace zolu
