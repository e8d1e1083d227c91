// CMainWindow: the phone itself. A display (the number box or the list of calls, with the
// information, switch, book/settings and level controls), the dial pad and the chat, call
// and hang-up buttons. It turns clicks and keys into call-control requests (phoneActions)
// and shows what the engine's notifications report.
#pragma once
#include <cstdint>
#include <memory>

#include "ui/toolkit/window_object.h"

namespace zolu {

class CBlinkButton;
class CEditBox;
class CFramePanel;
class CHelpWindow;
class CInfoWindow;
class CKeyGrid;
class CLevelMeter;
class CListView;
class CMainWindow;
class CStateButton;
class CTextButton;
struct CallSession;

constexpr int kMainWidth = 310;
constexpr int kMainHeight = 141;
constexpr int kNumberCapacity = 512;

// Main window application messages.
constexpr uint32_t kMsgShowWindow = 0x400;  // wparam: show command, -1 shows the chats
constexpr uint32_t kMsgNoop1 = 0x401;
constexpr uint32_t kMsgTrayMenu = 0x402;
constexpr uint32_t kMsgNoop3 = 0x403;
// Private ones: the notifications' work that has to run on the user-interface thread.
constexpr uint32_t kMsgRowChanged = 0x404;   // wparam: the ShowCallStatus kind
constexpr uint32_t kMsgPutNumber = 0x405;    // lparam: a std::string* the window frees
constexpr uint32_t kMsgHandsetKey = 0x406;   // wparam: the character
constexpr uint32_t kMsgHandsetHook = 0x407;  // wparam: 1 on-hook
constexpr uint32_t kMsgRinging = 0x408;
constexpr uint32_t kMsgShutdown = 0x409;
constexpr int kPowerSuspend = 4;
constexpr int kPowerResume = 7;

// What the other windows' owners plug in: the buttons that open them. Unset ones do
// nothing.
struct MainWindowHooks {
  void (*openPhoneBook)(CMainWindow* window) = nullptr;
  void (*openSettings)(CMainWindow* window) = nullptr;
  // A chat with exactly this target; called only when none is open (the hook decides).
  void (*openChat)(CMainWindow* window, const char* target, int length) = nullptr;
  void (*showAllChats)(CMainWindow* window) = nullptr;
};
extern MainWindowHooks mainWindowHooks;

class CMainWindow : public CBaseWindow {
 public:
  CMainWindow();
  ~CMainWindow() override;

  static SkinWindowSpec spec();

  void CreateControls() override;
  int PreTranslate(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  void Minimize() override;
  void OnClose() override;
  void Release() override;

  // Display modes.
  void showNumberBox();
  void showCallList();
  bool callListShown() const;
  bool numberBoxShown() const;

  // From the notifications (any thread for the row operations).
  void addCallRow(CallSession* session, const char* text, int length);
  void removeCallRow(CallSession* session);
  void updateCallRow(CallSession* session, const char* text, int length);
  void setLevels(int first, int second, int total);
  void redrawLevelMeter();
  // The number box gets the text, the display shows it, the window and box the focus.
  void putNumber(const char* text, int length);
  // Types a character into the number box as a key would.
  void typeCharacter(int character);
  // The text of the number box (at most capacity - 1 bytes); its length.
  int numberText(char* out, int capacity) const;

  // The actions (also what the tests press).
  void dialPadKey(intptr_t cell);
  void callAction(intptr_t);
  void hangUpAction(intptr_t);
  void chatAction(intptr_t);
  void switchAction(intptr_t);
  void infoAction(intptr_t);
  void bookSettingsAction(intptr_t cell);
  void levelMeterAction(intptr_t);
  void selectionChanged(intptr_t item);

  // Tooltip text from any window, shown in the help window while tooltips are on.
  void showTooltip(const char* text);
  void openHelpWindow();
  void openInfoWindow();

  CKeyGrid* dialPad = nullptr;
  CTextButton* chatButton = nullptr;
  CTextButton* callButton = nullptr;
  CTextButton* hangUpButton = nullptr;
  CFramePanel* display = nullptr;
  CBlinkButton* infoButton = nullptr;
  CStateButton* displaySwitch = nullptr;
  CKeyGrid* bookSettings = nullptr;
  CLevelMeter* levelMeter = nullptr;
  CListView* callList = nullptr;
  CEditBox* numberBox = nullptr;

  std::unique_ptr<CDelegate> dialPadDelegate, chatDelegate, callDelegate, hangUpDelegate, switchDelegate,
      infoDelegate, bookDelegate, meterDelegate, selectionDelegate;
  std::unique_ptr<CInfoWindow> infoWindow;
  CHelpWindow* helpWindow = nullptr;
  void* chatRegistry = nullptr;  // owned by the chat windows' code
  CWindowObject* settingsWindow = nullptr;
  CWindowObject* phoneBookWindow = nullptr;
  int trayMenuOpen = 0;
  int volumePopupOpen = 0;
  int firstPaintHidden = 0;
  uint8_t suspendedRegistration = 0;
  uint8_t swallowChar = 0;  // the character of a key that only switched the display
  char lastTooltip[51] = {};
  Dc* screenDc = nullptr;  // the window's own screen DC, for the level meter
};

}  // namespace zolu
