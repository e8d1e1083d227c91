// The settings window "Zolu-Config": pages chosen from a list on the left (Login, Server,
// User, Net config, Ringing tone, Chat, Audio, Misc, Info). Check items and device
// choices take effect at once; the text fields are checked and stored by Ok, which then
// writes config.xml and, with automatic log-in, logs in.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/sound_devices.h"
#include "ui/toolkit/check_item.h"
#include "ui/toolkit/dialog_window.h"
#include "ui/toolkit/list_items.h"
#include "ui/toolkit/list_view.h"
#include "ui/windows/labeled_field.h"

namespace zolu {

// What the settings window needs from the engine and the shell; tests replace it.
struct SettingsHooks {
  std::function<void(const char* text)> answerOrDial;  // "unG:", "reG:", "test"
  // Registered, or the first registration running.
  std::function<bool()> online;
  std::function<bool()> loggingOut;
  std::function<void(int request)> requestTone;
  std::function<int(Hwnd owner, const char* text)> ask;  // Ok/Cancel; 1 for Ok
  std::function<int()> saveConfig;
  std::function<void(bool on)> updateAutorun;
  std::function<int(const char* url)> openUrl;
  std::function<std::string()> localAddress;
  std::function<std::vector<SoundDeviceRecord>(bool capture)> devices;
  // A device was chosen: the engine takes it (the sound output opens on it).
  std::function<void(bool capture, const SoundDeviceRecord& chosen)> chooseDevice;
  // The SIP port setting changed: the engine moves to the new port.
  std::function<void()> sipPortChanged;
  // The registrar to use for the next log-in changed.
  std::function<void()> registrarChanged;
  // Called when a popup's run starts (tests drive the device choice from here).
  std::function<void(CPopupWindow* popup)> popupStarted;
  // The window closed (the main window forgets it).
  std::function<void()> closed;
  std::string configPath;
};

// The engine and shell behind the hooks above; the shell fills the rest it owns.
SettingsHooks DefaultSettingsHooks();

class CSettingsWindow;

class CSettingsPage : public CPanel {
 public:
  CSettingsPage(CControl* pagePanel, CListView* pageList, const char* title);
};

class CPageEntry : public CListItem {
 public:
  CPageEntry(const char* title, CSettingsPage* page);
  const char* GetText() override { return title; }
  int GetTextLength() override { return length; }
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;

  char title[64] = {};
  int length = 0;
  CSettingsPage* page;
};

class CMelodyItem : public CListItem {
 public:
  CMelodyItem(const char* name, int nameLength, const char* melody, int melodyLength);
  const char* GetText() override { return name.c_str(); }
  int GetTextLength() override { return static_cast<int>(name.size()); }
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;

  std::string name, melody;
};

class CDeviceItem : public CListItem {
 public:
  explicit CDeviceItem(const SoundDeviceRecord& r) : record(r) { height = 16; }
  const char* GetText() override { return record.name; }
  int GetTextLength() override;
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;

  SoundDeviceRecord record;
};

class CDevicePopup : public CPopupWindow {
 public:
  CDevicePopup(CSettingsWindow* owner, int x, int y, int width, bool capture);
  void CreateControls() override;
  void OnModalStart() override;

  CSettingsWindow* settings;
  bool capture;
  CListView* list = nullptr;
  int filling = 0;
  CDeviceItem* chosen = nullptr;

 private:
  void onSelect(intptr_t item);
  std::unique_ptr<CDelegate> select_;
  int firstReport_ = 0;
};

class CSettingsWindow : public CBaseWindow {
 public:
  CSettingsWindow(Hwnd mainWindow, SettingsHooks hooks);
  ~CSettingsWindow() override;

  void CreateControls() override;
  int PreTranslate(Hwnd, uint32_t message, uintptr_t wparam, intptr_t) override;
  void Minimize() override;
  void OnClose() override;
  void Release() override;

  // 1 when stored and closed, 0 when a check failed.
  int apply();
  void showPage(CSettingsPage* page);
  // Selects a page through the list, as a click on its entry does.
  void selectPage(CSettingsPage* page);
  void chooseDevice(bool capture);
  void playOrStop();

  enum { kLogin, kServer, kUser, kNet, kRinging, kChat, kAudio, kMisc, kInfo, kPageCount };
  CSettingsPage* pages[kPageCount] = {};
  CListView* pageList = nullptr;
  CFramePanel* pagePanel = nullptr;
  CPushButton* okButton = nullptr;
  CPushButton* cancelButton = nullptr;

  CLabeledField *loginName = nullptr, *password = nullptr, *screenName = nullptr, *phoneNumber = nullptr;
  CLabeledField *registrar = nullptr, *sipDomain = nullptr, *stunServer = nullptr;
  CLabeledField *sipPort = nullptr, *rtpPort = nullptr, *natAddress = nullptr;
  CCheckItem *autoLogin = nullptr, *detectNat = nullptr, *alert = nullptr, *showTime = nullptr,
             *nickAbove = nullptr, *runAtStart = nullptr, *fixedPlayout = nullptr;
  CListView* melodies = nullptr;
  CTextButton* playButton = nullptr;
  CDeviceField *audioInput = nullptr, *audioOutput = nullptr;
  CTextButton* testAudio = nullptr;
  CLabel *addressLine = nullptr, *versionLine = nullptr;
  CTextButton* moreInfo = nullptr;

  int autorunAtOpening = 0;
  int previewPlaying = 0;
  CSettingsPage* shownPage = nullptr;
  SettingsHooks hooks;
  // What the server fields showed at opening: a field left as it was keeps a host given on
  // the command line for this run only.
  std::string shownRegistrar, shownDomain, shownStun;

 private:
  CSettingsPage* pageOf(CLabeledField* field) const;
  void fail(CLabeledField* field);
  void onPageSelected(intptr_t entry);
  void onCheck(intptr_t item);
  void onProtectedChange(intptr_t change);
  void onTab(intptr_t box);
  void onMelodySelected(intptr_t item);
  void onMelodyActivated(intptr_t item) { (void)item; playOrStop(); }
  void stopPreview();
  void loadMelodies();
  std::vector<std::unique_ptr<CDelegate>> delegates_;
  CDelegate* make(void (CSettingsWindow::*method)(intptr_t));
  bool asking_ = false;
};

// Opens the settings window, or gives the open one the keyboard focus. Returns the window.
CSettingsWindow* OpenSettingsWindow(Hwnd mainWindow, SettingsHooks hooks);
// The open settings window, or null.
CSettingsWindow* OpenedSettingsWindow();

}  // namespace zolu
