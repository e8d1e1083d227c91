// CInfoWindow: the call log, newest line first, at most 100 lines. A double click on a
// line puts the address after its "sip:" into the number box.
#pragma once
#include <memory>

#include "ui/toolkit/dialog_window.h"

namespace zolu {

class CListView;

constexpr int kCallLogLines = 100;

class CInfoWindow : public CBaseWindow {
 public:
  CInfoWindow();
  static SkinWindowSpec spec();
  void CreateControls() override;
  int PreTranslate(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  void Minimize() override {}
  void OnClose() override;
  void Release() override {}

  // Any thread: prepends a line, dropping the oldest beyond 100.
  void addLine(const char* header, int headerLength, const char* text, int length);
  // The address after the first "sip:" of a line's first part (up to a control
  // character); its length, 0 when there is none.
  static int addressOf(const char* line, int length, const char** start);
  void onActivate(intptr_t item);

  CListView* log = nullptr;
  std::unique_ptr<CDelegate> activateDelegate;
  // Where the address of a double-clicked line goes (the number box).
  void (*putNumber)(const char* text, int length) = nullptr;
  // Cleared when the window closes.
  uint8_t* openFlag = nullptr;
};

}  // namespace zolu
