/*
 * Turns handset requests into actions on the main window or through phoneActions. The window is
 * looked up again for each request, and a request that finds no window or no installed action does
 * nothing.
 */
#include "ui/windows/handset_link.h"

#include "ui/toolkit/edit_box.h"
#include "ui/windows/main_window.h"
#include "ui/windows/phone_actions.h"
#include "ui/windows/shell.h"

namespace zolu {

namespace {

class MainWindowHandsetHost final : public HandsetHost {
 public:
  bool ShowsCall() override {
    CMainWindow* w = shellState.mainWindow;
    return w && w->callListShown();
  }
  void ClearNumber() override {
    CMainWindow* w = shellState.mainWindow;
    if (!w || !w->numberBox) return;
    w->numberBox->setText("", 0);
    w->numberBox->repaint();
  }
  void TypeIntoNumber(char character) override {
    if (CMainWindow* w = shellState.mainWindow) w->typeCharacter(static_cast<unsigned char>(character));
  }
  void DialNumber() override {
    CMainWindow* w = shellState.mainWindow;
    if (!w || !phoneActions.answerOrDial) return;
    char text[kNumberCapacity];
    w->numberText(text, sizeof text);
    phoneActions.answerOrDial(text);
  }
  void AnswerRingingCall() override {
    // Empty text is passed instead of the number box's content, so digits already typed there are
    // not sent along.
    if (phoneActions.answerOrDial) phoneActions.answerOrDial("");
  }
  void EndSelectedCall() override {
    if (CMainWindow* w = shellState.mainWindow) w->hangUpAction(0);
  }
};

}  // namespace

HandsetControl& windowHandset() {
  static MainWindowHandsetHost host;
  // The control works on the host, so the host is built first and destroyed last.
  static HandsetControl control(host);
  return control;
}

}  // namespace zolu
