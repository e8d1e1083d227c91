// The main window on the headless backend, with the call-control requests recorded instead
// of reaching an engine.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/toolkit/deferred_release.h"
#include "ui/windows/key_grid.h"
#include "ui/windows/main_window.h"
#include "ui/windows/phone_actions.h"
#include "ui/windows/shell.h"
#include "unit/ui/toolkit/toolkit_fixture.h"

namespace zolu::test {

// The vectors keep calls in order; registered works the other way, as the answer a test gives to
// the windows.
struct Requests {
  std::vector<std::string> dialled;
  std::vector<CallSession*> hungUp;
  std::vector<CallSession*> selected;
  std::vector<int> dtmf;
  bool registered = false;
};
// Being an inline function's static, it is one object for all test files, and the capture-free
// lambdas below can reach it.
inline Requests& requests() {
  static Requests r;
  return r;
}

class MainWindowTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    requests() = Requests{};
    // Stored as a std::string, so the record does not depend on the caller's buffer.
    phoneActions.answerOrDial = [](const char* t) { requests().dialled.push_back(t); };
    phoneActions.hangUp = [](CallSession* s) { requests().hungUp.push_back(s); };
    phoneActions.selectSession = [](CallSession* s) { requests().selected.push_back(s); };
    phoneActions.sendDtmf = [](int e) { requests().dtmf.push_back(e); };
    phoneActions.registeredOrRegistering = [] { return requests().registered; };
    // These globals outlive a test, so they are reset before the new window is built.
    shellState.hiddenToTray = false;
    shellState.shuttingDown = false;
    shellState.infoWindowOpen = 0;
    paintRasterOp = 0x00CC0020;
    window = new CMainWindow();
    shellState.mainWindow = window;
    window->show(kSwShowNormal);
    Pump();
  }
  void TearDown() override {
    // Cleared before the delete, so shellState does not point at a destroyed window.
    shellState.mainWindow = nullptr;
    delete window;
    releaseAllWindows();
    resetPhoneActions();
    paintRasterOp = 0x00CC0020;
    tooltipsEnabled = 0;
    ToolkitTest::TearDown();
  }
  std::string number() const {
    char t[kNumberCapacity];
    window->numberText(t, sizeof t);
    return t;
  }
  // A click on a control at (dx, dy) inside it.
  void click(CControl* c, int dx, int dy) {
    // drawnRect gives the control's place in the window, to which the offset is added.
    Rect d = c->drawnRect();
    headless::MouseAt(window->hwnd, kWmLButtonDown, d.left + dx, d.top + dy);
    headless::MouseAt(window->hwnd, kWmLButtonUp, d.left + dx, d.top + dy);
    Pump();
  }
  // A dial pad cell (1-12) clicked in its middle.
  void dialPadCell(int cell) {
    // Cells are 30 by 25 pixels, three to a row: cell 5 is row 1, column 1, clicked at (44, 37).
    int row = (cell - 1) / 3, column = (cell - 1) % 3;
    click(window->dialPad, column * 30 + 14, row * 25 + 12);
  }
  void key(int vk) {
    headless::Key(vk, true);
    // The press is handled before the release is sent.
    Pump();
    headless::Key(vk, false);
    Pump();
  }
  void type(const std::string& text) {
    for (char c : text) {
      // The cast keeps characters above 127 from becoming negative key codes.
      headless::Key(static_cast<uint8_t>(c), true);
      headless::Char(static_cast<uint8_t>(c));
      headless::Key(static_cast<uint8_t>(c), false);
    }
    Pump();
  }
  CMainWindow* window = nullptr;
};

// A fake session reference: the windows use it only as a key.
inline CallSession* Session(int n) { return reinterpret_cast<CallSession*>(static_cast<uintptr_t>(0x1000 + 16 * n)); }

}  // namespace zolu::test
