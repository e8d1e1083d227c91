/*
 * Runs the tray icon's menu as a modal popup of check items. openTrayMenu creates the controls,
 * sets the login entries and then runs the popup. Keyboard and mouse events of the entries reach
 * onEntry, which tells them apart by the item's eventKind. The two check entries write straight to
 * appConfig and leave the menu open, while a command sets modalDone to end it.
 */
#include "ui/windows/tray_menu.h"

#include "platform/gfx/draw.h"
#include "storage/app_config.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/check_item.h"
#include "ui/windows/main_window.h"
#include "ui/windows/phone_actions.h"
#include "ui/windows/shell.h"

namespace zolu {
namespace {

struct EntrySpec {
  const char* text;
  int top, bottom;
  int checkStyle;
};
// Indexed by TrayEntry, so the order here must match the enum. It is not the order on screen:
// Login and Logout come last but are drawn at the top, from 5 and 20.
constexpr EntrySpec kEntries[kTrayEntryCount] = {
    {"Do not disturb", 35, 50, 1}, {"Auto answer", 50, 65, 1}, {"Show", 65, 80, 0}, {"Hide", 80, 95, 0},
    {"Exit", 95, 110, 0},          {"Login", 5, 20, 0},         {"Logout", 20, 35, 0},
};

}  // namespace

// Each axis is tested alone, and exactly 300 does not move: (500, 300) becomes (400, 300).
Point CTrayMenu::placement(int sx, int sy) {
  Point p{sx, sy};
  if (p.x > 300) p.x -= kTrayMenuWidth;
  if (p.y > 300) p.y -= kTrayMenuHeight;
  return p;
}

CTrayMenu::CTrayMenu(Hwnd ownerHandle, int sx, int sy)
    : CPopupWindow(0, placement(sx, sy).x, placement(sx, sy).y, kTrayMenuWidth, kTrayMenuHeight,
                   &skinImages[kSkinTFrame]) {
  owner = ownerHandle;
  windowBrush = &lightBrush;
}

void CTrayMenu::CreateControls() {
  root->brush = &lightBrush;
  entryDelegate = std::make_unique<CMethodDelegate<CTrayMenu>>(this, &CTrayMenu::onEntry);
  for (int i = 0; i < kTrayEntryCount; ++i) {
    const EntrySpec& e = kEntries[i];
    entries[i] = new CCheckItem(root.get(), 0, 5, e.top, kSizeRightFromParent, 5, e.bottom, e.text,
                                entryDelegate.get(), 1);
    entries[i]->checkStyle = e.checkStyle;
  }
  entries[kTrayDnd]->checked = appConfig.dnd ? 1 : 0;
  entries[kTrayAutoAnswer]->checked = appConfig.autoanswer ? 1 : 0;
}

// Needs the entries to exist, so it may be called only after CreateControls has run.
void CTrayMenu::setLoginState(bool registered) {
  entries[kTrayLogin]->disabled = registered ? 1 : 0;
  entries[kTrayLogout]->disabled = registered ? 0 : 1;
  entries[kTrayLogin]->repaint();
  entries[kTrayLogout]->repaint();
}

void CTrayMenu::OnModalStart() {
  entries[kTrayDnd]->setFocus();
  setSize(0, kTrayMenuHeight);
  if (hwnd) {
    SetWindowTopmost(hwnd, true);
    SetForegroundWindow(hwnd);
  }
}

int CTrayMenu::PreTranslate(Hwnd, uint32_t message, uintptr_t wparam, intptr_t) {
  // A disabled entry takes no click, but return still runs it (the check items themselves
  // refuse it).
  if (message == kWmKeyDown && wparam == static_cast<uintptr_t>(kVkReturn)) {
    int i = focusedIndex();
    // The index is -1 when no entry has the focus. An enabled entry is left to the normal key
    // handling.
    if (i >= 0 && entries[i]->disabled) {
      entries[i]->eventKind = kCheckToggledByKey;
      onEntry(reinterpret_cast<intptr_t>(entries[i]));
      return 0;
    }
  }
  if (message == kWmPaint) {
    // The separators lie on the borders between groups: 35 below Logout, 65 below Auto answer and
    // 95 below Hide.
    for (int lineY : {35, 65, 95}) {
      offscreenDc.MoveTo(5, lineY);
      LineTo(offscreenDc, width - 5, lineY);
    }
  }
  return 1;
}

int CTrayMenu::indexOf(const CCheckItem* item) const {
  for (int i = 0; i < kTrayEntryCount; ++i)
    if (entries[i] == item) return i;
  return -1;
}

int CTrayMenu::focusedIndex() const {
  for (int i = 0; i < kTrayEntryCount; ++i)
    if (entries[i]->has(kCsFocused)) return i;
  return -1;
}

// The value is the address of the item that raised the event; one that is not in entries is
// ignored.
void CTrayMenu::onEntry(intptr_t value) {
  auto* item = reinterpret_cast<CCheckItem*>(value);
  int i = indexOf(item);
  if (i < 0) return;
  switch (item->eventKind) {
    case kCheckPrevious:
      // Wraps around in array order, so going back from Do not disturb lands on Logout. Disabled
      // entries are not skipped and can take the focus.
      entries[i == 0 ? kTrayEntryCount - 1 : i - 1]->setFocus();
      root->repaint();
      return;
    case kCheckNext:
      entries[i == kTrayEntryCount - 1 ? 0 : i + 1]->setFocus();
      root->repaint();
      return;
    case kCheckToggledByKey:
    case kCheckToggledByMouse:
      break;
    default:
      return;
  }
  switch (i) {
    case kTrayDnd:
      // Returns instead of breaking, which would reach modalDone and close the menu.
      appConfig.dnd = item->checked ? 1 : 0;
      return;
    case kTrayAutoAnswer:
      appConfig.autoanswer = item->checked ? 1 : 0;
      return;
    case kTrayShow:
      restoreFromTray();
      break;
    case kTrayHide:
      hideToTray();
      break;
    case kTrayExit:
      requestShutdown();
      break;
    case kTrayLogin:
      phoneActions.answerOrDial("reG:");
      setLoginState(true);
      break;
    case kTrayLogout:
      phoneActions.answerOrDial("unG:");
      setLoginState(false);
      break;
    default:
      break;
  }
  modalDone = 1;
}

void openTrayMenu(CMainWindow* main, const Point* at) {
  if (!main || main->trayMenuOpen) return;
  main->trayMenuOpen = 1;
  {
    Point p = at ? *at : GetCursorPos();
    CTrayMenu menu(main->hwnd, p.x, p.y);
    // The controls must be made here, before runPopup, because setLoginState uses the entries.
    menu.ensureCreated();
    menu.setLoginState(phoneActions.registeredOrRegistering());
    menu.runPopup();
  }
  main->trayMenuOpen = 0;
}

}  // namespace zolu
