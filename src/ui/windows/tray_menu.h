// CTrayMenu: the menu of the tray icon (do not disturb, auto answer, show, hide, exit,
// log in, log out). Its keyboard order is the order of the entries array.
#pragma once
#include <memory>

#include "ui/toolkit/dialog_window.h"

namespace zolu {

class CCheckItem;
class CMainWindow;

enum TrayEntry : int {
  kTrayDnd,
  kTrayAutoAnswer,
  kTrayShow,
  kTrayHide,
  kTrayExit,
  kTrayLogin,
  kTrayLogout,
  kTrayEntryCount
};

constexpr int kTrayMenuWidth = 100;
constexpr int kTrayMenuHeight = 115;

class CTrayMenu : public CPopupWindow {
 public:
  // At a screen point: moved left by its width when x > 300, up by its height when y > 300.
  CTrayMenu(Hwnd owner, int screenX, int screenY);
  static Point placement(int screenX, int screenY);
  void CreateControls() override;
  void OnModalStart() override;
  int PreTranslate(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // Exactly one of "Login" and "Logout" is enabled.
  void setLoginState(bool registered);
  void onEntry(intptr_t entry);
  int indexOf(const CCheckItem* item) const;
  int focusedIndex() const;

  CCheckItem* entries[kTrayEntryCount] = {};
  std::unique_ptr<CDelegate> entryDelegate;
};

// Opens the menu at the pointer (or at the given screen point: where the desktop's tray
// asked for it) unless one is open, and runs it until it closes.
void openTrayMenu(CMainWindow* main, const Point* at = nullptr);

}  // namespace zolu
