/*
 * Builds the phone's window and routes its events. CreateControls binds the buttons to methods
 * that switch the display, open other windows through hooks or pass requests to phoneActions. The
 * number box and the call list share one place in the display, so the code that shows one hides
 * the other. Row changes from other threads come back as posted messages, and PreTranslate then
 * adjusts the display on the user-interface thread. Closing the window only hides or minimizes it.
 */
#include "ui/windows/main_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gfx/draw.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list_view.h"
#include "ui/windows/call_row.h"
#include "ui/windows/handset_link.h"
#include "ui/windows/help_window.h"
#include "ui/windows/info_window.h"
#include "ui/windows/key_grid.h"
#include "ui/windows/level_meter.h"
#include "ui/windows/phone_actions.h"
#include "ui/windows/shell.h"
#include "ui/windows/tray_menu.h"
#include "ui/windows/volume_popup.h"

namespace zolu {

MainWindowHooks mainWindowHooks;

namespace {

const char kCallTip[] = "Lai atbildeetu nospied sho pogu";
const char kBookTip[] = "Nospied sheit, lai piekluutu pie AB vai cfg";
const char kMeterTip[] = "Nospied sheit lai mainiitu skaljumu";
const char kNumberTip[] = "Sheit var ievadiit telefona numuru vai adresi";
const char kChatPrompt[] = "Enter the username or number you want to chat with\nand press Chat button again.";

// One key has two uses: the character is typed into the number box, the event number goes out as
// DTMF. The pad's eleventh cell, for example, is '0' with event 0.
struct DialKey {
  char character;
  int event;
};
// Cells 1-12 of the dial pad, row by row.
constexpr DialKey kDialKeys[12] = {{'1', 1}, {'2', 2}, {'3', 3}, {'4', 4},  {'5', 5}, {'6', 6},
                                   {'7', 7}, {'8', 8}, {'9', 9}, {'*', 10}, {'0', 0}, {'#', 11}};

template <class T>
std::unique_ptr<CDelegate> Bind(T* self, void (T::*method)(intptr_t)) {
  // The delegate holds a plain pointer to the window, and the controls are given plain pointers to
  // the delegate, so the window has to keep it for as long as the controls exist.
  return std::make_unique<CMethodDelegate<T>>(self, method);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// tooltipSink is a plain function without a context argument, so the window it should reach is
// kept here.
CMainWindow* g_tooltipWindow = nullptr;
void TooltipToMainWindow(const char* text) {
  if (g_tooltipWindow) g_tooltipWindow->showTooltip(text);
}

}  // namespace

SkinWindowSpec CMainWindow::spec() {
  SkinWindowSpec s;
  // Before the GUI has started there is no work area to ask for, and a 1024 by 768 screen is
  // assumed. The window then lands at x = (1024 - 310) / 2 = 357 and y = (768 - 141) / 2 = 313.
  Rect work = GuiStarted() ? GetWorkArea() : Rect{0, 0, 1024, 768};
  s.title = "Zolu-Phone";
  s.width = kMainWidth;
  s.height = kMainHeight;
  s.x = work.left + (work.width() - kMainWidth) / 2;
  s.y = work.top + (work.height() - kMainHeight) / 2;
  s.titleBar = &skinImages[kSkinTopBar];
  s.framePicture = &skinImages[kSkinBase];
  s.captionFlags = kCaptionClose | kCaptionMinimize;
  s.resizable = false;
  s.creationFlags = 0;
  return s;
}

CMainWindow::CMainWindow() : CBaseWindow(spec()) {
  g_tooltipWindow = this;
  tooltipSink = TooltipToMainWindow;
}

CMainWindow::~CMainWindow() {
  // Cleared only when it still points here, so destroying an old window does not cut off a newer
  // one that has taken over the tooltips.
  if (g_tooltipWindow == this) {
    g_tooltipWindow = nullptr;
    tooltipSink = nullptr;
  }
  // The help window holds the address of this object's helpWindow member. That address dies with
  // the object, so it is taken back first.
  if (helpWindow) {
    helpWindow->backPointer = nullptr;
    helpWindow = nullptr;
  }
  // The controls go before the delegates they call.
  infoWindow.reset();
  root.reset();
}

void CMainWindow::CreateControls() {
  createCaptionButtons();
  CPanel* r = root.get();
  // The delegates are made before the controls because the constructors below receive their raw
  // pointers.
  dialPadDelegate = Bind(this, &CMainWindow::dialPadKey);
  chatDelegate = Bind(this, &CMainWindow::chatAction);
  callDelegate = Bind(this, &CMainWindow::callAction);
  hangUpDelegate = Bind(this, &CMainWindow::hangUpAction);
  switchDelegate = Bind(this, &CMainWindow::switchAction);
  infoDelegate = Bind(this, &CMainWindow::infoAction);
  bookDelegate = Bind(this, &CMainWindow::bookSettingsAction);
  meterDelegate = Bind(this, &CMainWindow::levelMeterAction);
  selectionDelegate = Bind(this, &CMainWindow::selectionChanged);

  dialPad = new CKeyGrid(r, 7, 7, kPosFromBottom | kPosFromRight, &skinImages[kSkinDialpadUp],
                         &skinImages[kSkinDialpadDown], dialPadDelegate.get(), 4, 3, 1);
  chatButton = new CTextButton(r, 10, 7, 72, 25, kPosFromBottom, "", &skinImages[kSkinBtUp], &skinImages[kSkinBtDown],
                               10, chatDelegate.get());
  chatButton->setIcon(&skinImages[kSkinFgChat], kStripCentre, 1);
  callButton = new CTextButton(r, 84, 7, 72, 25, kPosFromBottom, "", &skinImages[kSkinBtUp], &skinImages[kSkinBtDown],
                               10, callDelegate.get());
  callButton->setIcon(&skinImages[kSkinFgCall], kStripCentre, 1);
  callButton->icon->xOffset = 14;
  callButton->tooltip = kCallTip;
  hangUpButton = new CTextButton(r, 158, 7, 51, 25, kPosFromBottom, "", &skinImages[kSkinBtUp],
                                 &skinImages[kSkinBtDown], 10, hangUpDelegate.get());
  hangUpButton->setIcon(&skinImages[kSkinFgStop], kStripCentre, 1);
  hangUpButton->icon->xOffset = 5;
  hangUpButton->icon->yOffset = -1;
  for (CControl* c : {static_cast<CControl*>(chatButton), static_cast<CControl*>(callButton),
                      static_cast<CControl*>(hangUpButton)}) {
    // farEdge is changed after the constructor has run, so the position has to be worked out
    // again.
    c->farEdge = 1;
    c->layoutPosition();
  }

  display = new CFramePanel(r, 0, 7, 32, 0, 210, 107, 11, 12, &skinImages[kSkinScreen]);
  display->composite = 1;
  infoButton = new CBlinkButton(display, 42, 12, 0, &skinImages[kSkinBtInfo], infoDelegate.get(), 3);
  displaySwitch = new CStateButton(display, 12, 12, kPosFromRight, &skinImages[kSkinBtSw], switchDelegate.get(), 2);
  // Index 0 goes with the call list and index 1 with the number box, as showCallList and
  // showNumberBox set it.
  displaySwitch->stateIndex = 0;
  displaySwitch->stateStep = 1;
  displaySwitch->stateCount = 2;
  displaySwitch->unmark(kCsVisible);
  bookSettings = new CKeyGrid(display, 12, 12, 0, &skinImages[kSkinBtAcmUp], &skinImages[kSkinBtAcmDown],
                              bookDelegate.get(), 1, 2, 1);
  bookSettings->tooltip = kBookTip;
  levelMeter = new CLevelMeter(display, 22, 15, kPosFromRight, meterDelegate.get());
  levelMeter->tooltip = kMeterTip;
  callList = new CListView(display, 0, 11, 25, kSizeRightFromParent | kSizeBottomFromParent, 11, 11,
                           &skinImages[kSkinTFrame], &skinImages[kSkinSlSmall], 3, 3, nullptr,
                           selectionDelegate.get(), true);
  callList->whiteBackground = 0;
  // The list starts hidden because the number box created next has the same origin in the display.
  callList->unmark(kCsVisible);
  numberBox = new CEditBox(display, 0, 11, 25, kSizeRightFromParent | kSizeBottomFromParent, 11, 9, kNumberCapacity);
  numberBox->textFont = appFonts[3];
  numberBox->largestFontIndex = 2;
  numberBox->setOptions(numberBox->options | kTvAutoFit);
  numberBox->whiteBackground = 0;
  // Return in the number box does what the call button does, and Escape anywhere in the window
  // does what the hang-up button does. Both share the buttons' delegates, so a change to an action
  // covers its key too.
  numberBox->hotKeyCode = kVkReturn;
  numberBox->hotKeyDelegate = callDelegate.get();
  numberBox->tooltip = kNumberTip;
  hotKeyCode = kVkEscape;
  hotKeyDelegate = hangUpDelegate.get();
  numberBox->setFocus();

  infoWindow = std::make_unique<CInfoWindow>();
  // The info window gets the address of the same flag that infoAction tests before showing it.
  infoWindow->openFlag = &shellState.infoWindowOpen;
  // The main window is looked up at the time of the call, so nothing happens when there is none.
  infoWindow->putNumber = [](const char* text, int length) {
    if (CMainWindow* w = shellState.mainWindow) w->putNumber(text, length);
  };
  // Created once and kept hidden; infoAction only has to show it.
  infoWindow->show(kSwHide);
}

// Also false before CreateControls has made the control, so callers need no null check of their
// own.
bool CMainWindow::callListShown() const { return callList && callList->has(kCsVisible); }
bool CMainWindow::numberBoxShown() const { return numberBox && numberBox->has(kCsVisible); }

void CMainWindow::showNumberBox() {
  callList->unmark(kCsVisible);
  numberBox->mark(kCsVisible);
  // The switch is there only while there are calls to switch to.
  if (callList->count() > 0) displaySwitch->mark(kCsVisible);
  else displaySwitch->unmark(kCsVisible);
  displaySwitch->setIndex(1);
  numberBox->setFocus();
  root->repaint();
}

// The focus is not moved here. The next key press is caught in PreTranslate, which brings the
// number box back.
void CMainWindow::showCallList() {
  numberBox->unmark(kCsVisible);
  callList->mark(kCsVisible);
  displaySwitch->mark(kCsVisible);
  displaySwitch->setIndex(0);
  root->repaint();
}

// Swaps the two views but, unlike showNumberBox and showCallList, leaves the switch's index and
// visibility alone.
void CMainWindow::switchAction(intptr_t) {
  if (callListShown()) {
    callList->unmark(kCsVisible);
    numberBox->mark(kCsVisible);
    numberBox->setFocus();
  } else {
    numberBox->unmark(kCsVisible);
    callList->mark(kCsVisible);
  }
  root->repaint();
}

// The qualified call reaches the free function, which this method's name would otherwise hide. On
// the user-interface thread the message is handled directly, so the display has changed before
// this returns; other threads post it and do not wait. The number in wparam tells the kind: 1
// added, 2 removed, 3 updated.
void CMainWindow::addCallRow(CallSession* session, const char* text, int length) {
  ::zolu::addCallRow(callList, session, text, length);
  if (IsUiThread()) PreTranslate(hwnd, kMsgRowChanged, 1, 0);
  else if (hwnd) PostMessage(hwnd, kMsgRowChanged, 1, 0);
}

void CMainWindow::removeCallRow(CallSession* session) {
  // A session without a row changes nothing, so no message is sent and the window is not
  // repainted.
  if (::zolu::removeCallRow(callList, session) == 0) return;
  if (IsUiThread()) PreTranslate(hwnd, kMsgRowChanged, 2, 0);
  else if (hwnd) PostMessage(hwnd, kMsgRowChanged, 2, 0);
}

void CMainWindow::updateCallRow(CallSession* session, const char* text, int length) {
  if (!::zolu::updateCallRow(callList, session, text, length)) return;
  if (IsUiThread()) PreTranslate(hwnd, kMsgRowChanged, 3, 0);
  else if (hwnd) PostMessage(hwnd, kMsgRowChanged, 3, 0);
}

void CMainWindow::setLevels(int first, int second, int total) {
  // The counts are stored first, even while the meter is hidden, so that its next paint shows
  // current levels. A message is posted only when a count changed, which keeps a steady level from
  // filling the queue.
  if (levelMeter->setLevels(first, second, total) && levelMeter->has(kCsVisible) && hwnd) {
    PostMessage(hwnd, kWmRepaintControl, levelMeter->repaintToken(), 0);
  }
}

void CMainWindow::redrawLevelMeter() {
  // The meter must have been painted once, because drawRows takes its place from the position that
  // Paint recorded.
  if (!hwnd || !levelMeter->painted || !levelMeter->has(kCsVisible)) return;
  // The rows are drawn into the window's bitmap and only the meter's rectangle goes to
  // the screen: no repaint of the window, and a later expose shows the same bars.
  if (levelMeter->drawRows(offscreenDc, false) == 0) return;
  if (!screenDc) screenDc = GetWindowDc(hwnd);
  if (!screenDc) return;
  Rect m = levelMeter->drawnRect();
  // The raster operation is the window's own, so the meter follows the inverted colours that
  // callAction can turn on.
  BitBlt(*screenDc, m.left, m.top, m.width(), m.height(), offscreenDc, m.left, m.top, paintRasterOp);
  ReleaseWindowDc(hwnd);
}

void CMainWindow::putNumber(const char* text, int length) {
  // A null text empties the box, and the length is held to 511 so that the text still fits
  // kNumberCapacity with its terminator.
  numberBox->setText(text ? text : "", text ? std::clamp(length, 0, kNumberCapacity - 1) : 0);
  showNumberBox();
  if (hwnd) {
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
  }
  numberBox->setFocus();
  numberBox->repaint();
}

void CMainWindow::typeCharacter(int character) {
  numberBox->setFocus();
  numberBox->OnKey(kWmChar, character & 0xFF, 1);
}

int CMainWindow::numberText(char* out, int capacity) const {
  if (!out || capacity <= 0) return 0;
  // One byte is kept for the terminator, so a longer text is cut, not refused.
  int n = std::min(numberBox->length(), capacity - 1);
  std::memcpy(out, numberBox->textData(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

// A key is typed while there are no calls or the number box is in view, and sent as DTMF while the
// call list is in view. Cell 10 thus either types '*' or sends event 10. Cells count from 1, hence
// the subtraction.
void CMainWindow::dialPadKey(intptr_t cell) {
  if (cell < 1 || cell > 12) return;
  const DialKey& key = kDialKeys[cell - 1];
  bool rows = callList->count() > 0;
  if (rows) displaySwitch->mark(kCsVisible);
  else displaySwitch->unmark(kCsVisible);
  if (!rows || numberBoxShown()) {
    // With no rows left the list has nothing to show, so the box comes back before the character
    // is typed.
    if (callListShown()) showNumberBox();
    typeCharacter(static_cast<uint8_t>(key.character));
    return;
  }
  phoneActions.sendDtmf(key.event);
}

void CMainWindow::callAction(intptr_t) {
  char text[kNumberCapacity];
  numberText(text, sizeof text);
  // Two prefixes are commands for the window itself and never reach the engine from here. This one
  // toggles between normal and inverted copying, and all windows are redrawn because the setting
  // is not this window's alone.
  if (std::strncmp(text, "coL:", 4) == 0) {
    paintRasterOp = paintRasterOp == kSrcCopy ? kNotSrcCopy : kSrcCopy;
    invalidateAllWindows();
    return;
  }
  // Works only while tooltips are off. Once they are on, the same text falls through to
  // answerOrDial like any other.
  if (std::strncmp(text, "hlP:", 4) == 0 && !tooltipsEnabled) {
    tooltipsEnabled = 1;
    openHelpWindow();
    return;
  }
  phoneActions.answerOrDial(text);
}

void CMainWindow::hangUpAction(intptr_t) {
  // The session is read under the list's lock; the hang-up itself takes the engine's lock,
  // which engine threads hold while they take the list's: never both at once here.
  CallSession* session = selectedCallSession(callList);
  if (session) phoneActions.hangUp(session);
}

void CMainWindow::chatAction(intptr_t) {
  // Windows that were closed earlier are only marked for release; the actions that may open
  // another window free them first.
  releaseMarkedWindows();
  char text[kNumberCapacity];
  // The limit of 100 counts before the blanks are trimmed. For "  bob " the loops leave from = 2
  // and n = 5, so the hook gets three characters. The text is not terminated at that point, so the
  // hook must go by the length.
  int n = std::min(numberText(text, sizeof text), 100);
  int from = 0;
  while (from < n && IsBlank(text[from])) ++from;
  while (n > from && IsBlank(text[n - 1])) --n;
  if (n == from) {
    showMessageBox(this, kChatPrompt, "Info", 0);
    return;
  }
  if (mainWindowHooks.openChat) mainWindowHooks.openChat(this, text + from, n - from);
}

void CMainWindow::infoAction(intptr_t) {
  releaseMarkedWindows();
  // Opening the information also ends the blinking; frame 0 is set so that the button does not
  // stay on a lit phase.
  infoButton->blinking = 0;
  infoButton->SetFrame(0);
  infoButton->repaint();
  // The flag is set only after the show, and while it is set another click leaves the window as it
  // is.
  if (!shellState.infoWindowOpen && infoWindow) {
    infoWindow->show(kSwShowNormal);
    shellState.infoWindowOpen = 1;
  }
}

void CMainWindow::openInfoWindow() { infoAction(0); }

void CMainWindow::bookSettingsAction(intptr_t cell) {
  releaseMarkedWindows();
  if (cell == 1 && mainWindowHooks.openPhoneBook) mainWindowHooks.openPhoneBook(this);
  if (cell == 2 && mainWindowHooks.openSettings) mainWindowHooks.openSettings(this);
}

void CMainWindow::levelMeterAction(intptr_t) {
  openVolumePopup(this);
}

void CMainWindow::selectionChanged(intptr_t item) {
  auto* row = reinterpret_cast<CCallRow*>(item);
  // An empty selection is passed on as a null session, so the engine also learns that no call is
  // selected.
  phoneActions.selectSession(row ? row->session : nullptr);
}

void CMainWindow::showTooltip(const char* text) {
  if (!tooltipsEnabled) return;
  const char* t = text ? text : "";
  // The same text can be reported again and again, so only a change goes to the help window. Just
  // the first 50 characters are compared, which is what lastTooltip holds besides its terminator.
  if (std::strncmp(t, lastTooltip, 50) == 0) return;
  std::snprintf(lastTooltip, sizeof lastTooltip, "%.50s", t);
  if (helpWindow) helpWindow->setText(t);
}

void CMainWindow::openHelpWindow() {
  if (helpWindow) return;
  Rect work = GetWorkArea();
  int hx = x + width / 2 - 140;
  int hy = y + height;
  // The help window goes below the phone unless there is more room above. With a work height of
  // 768 and the phone at y = 313, 314 pixels remain below and it goes there; at y = 314 only 313
  // remain, so it goes to 214.
  if (work.height() - height - y < y) hy = y - 100;
  helpWindow = new CHelpWindow(hx, hy);
  // Lets the help window reach the member that points at it; the destructor withdraws this
  // address.
  helpWindow->backPointer = &helpWindow;
  helpWindow->show(kSwShowNormal);
}

void CMainWindow::Minimize() {
  if (hwnd) ShowWindow(hwnd, kSwMinimize);
}

void CMainWindow::OnClose() {
  shellState.hiddenToTray = true;
  // Past its first paint the window hides only when asked: a window brought back from the
  // task bar must not close itself again.
  firstPaintHidden = 2;
  // Without a tray icon a hidden phone could not be brought back: it goes to the task bar.
  if (shellHooks.trayAvailable && shellHooks.trayAvailable()) {
    Hide();
  } else {
    Minimize();
  }
  if (hwnd) UpdateWindow(hwnd);
}

void CMainWindow::Release() { delete this; }

// A return of 0 means the message ends here, while 1 leaves it to the usual handling. Code that
// runs on other threads must come through these messages and not touch the display itself.
int CMainWindow::PreTranslate(Hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kWmPowerBroadcast:
      // After a suspend the phone no longer counts as registered, so suspendedRegistration is what
      // lets the resume through to register again. A phone that was not registered before the
      // suspend stays that way.
      if (phoneActions.registeredOrRegistering() || suspendedRegistration) {
        suspendedRegistration = 0;
        if (wparam == kPowerSuspend) {
          phoneActions.answerOrDial("unG:");
          suspendedRegistration = 1;
        } else if (wparam == kPowerResume) {
          phoneActions.answerOrDial("reG:");
        }
      }
      return 1;
    case kWmPaint:
      if (shellState.hiddenToTray && firstPaintHidden == 0) {
        // Set before OnClose, because UpdateWindow there can bring in another paint while this one
        // is still being handled.
        firstPaintHidden = 2;
        OnClose();
      }
      return 1;
    case kWmRepaintControl:
      // Only the meter has this direct path; a repaint request for another control takes the usual
      // way.
      if (CControl::fromRepaintToken(wparam) == levelMeter) {
        redrawLevelMeter();
        return 0;
      }
      return 1;
    case kMsgShowWindow:
      // wparam is unsigned, so it is cast before the comparison with -1.
      if (static_cast<intptr_t>(wparam) == -1) {
        if (mainWindowHooks.showAllChats) mainWindowHooks.showAllChats(this);
      } else if (hwnd) {
        ShowWindow(hwnd, static_cast<int>(wparam));
        if (wparam != kSwHide) {
          shown = 1;
          SetForegroundWindow(hwnd);
          Render();
        }
      }
      return 0;
    case kMsgTrayMenu:
      // wparam 1: the desktop's tray gave the point (lparam) where it wants the menu.
      if (!trayMenuOpen) {
        Point at{LowSigned(lparam), HighSigned(lparam)};
        openTrayMenu(this, wparam == 1 ? &at : nullptr);
      }
      return 0;
    case kMsgNoop1:
    case kMsgNoop3:
      return 0;
    case kMsgRowChanged:
      if (wparam == 1) {
        displaySwitch->mark(kCsVisible);
        // A new call brings the list to the front. If the list is already there, only the switch
        // needs drawing.
        if (numberBoxShown()) showCallList();
        else displaySwitch->repaint();
      } else if (wparam == 2) {
        // The count is read now and not carried in the message, since rows may have come or gone
        // after it was posted.
        if (callList->count() == 0) {
          // The list, now hidden, will not paint its empty selection: it is told here.
          selectionChanged(0);
          displaySwitch->unmark(kCsVisible);
          if (callListShown()) showNumberBox();
        }
        root->repaint();
      } else if (wparam == 3) {
        // An updated row also brings the list back over the number box.
        if (numberBoxShown() && !callListShown()) showCallList();
      }
      return 0;
    case kMsgPutNumber: {
      // Takes ownership at once, so the string is freed on every path out, and a null pointer is
      // simply ignored.
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(static_cast<uintptr_t>(lparam)));
      if (text) putNumber(text->data(), static_cast<int>(text->size()));
      return 0;
    }
    case kMsgHandsetKey:
      windowHandset().Key(static_cast<int>(wparam));
      return 0;
    case kMsgHandsetHook:
      windowHandset().HookChanged();
      return 0;
    case kMsgShutdown:
      requestShutdown();
      return 0;
    case kMsgRinging:
      flash(false);
      return 0;
    case kWmKeyDown:
      // Cleared on each key press, so a key that makes no character cannot cause a later one to be
      // lost.
      swallowChar = 0;
      // Escape passes before the display is touched, so it hangs up the selected call without
      // leaving the list.
      if (wparam == static_cast<uintptr_t>(kVkEscape)) return 1;
      if (callListShown()) {
        showNumberBox();
        // The character this key makes comes as its own message; it is not typed either.
        swallowChar = 1;
        return 0;
      }
      // Moves the focus before the key is delivered, so that typing reaches the number box even
      // after a click elsewhere.
      if (display->focusChild != numberBox || !numberBox->has(kCsFocused)) {
        numberBox->setFocus();
        numberBox->repaint();
      }
      return 1;
    case kWmChar:
      if (swallowChar) {
        swallowChar = 0;
        return 0;
      }
      return 1;
    default:
      return 1;
  }
}

}  // namespace zolu
