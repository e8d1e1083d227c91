#include "ui/windows/desktop_services.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/data_folder.h"
#include "platform/gui/gui.h"
#include "platform/paths.h"
#include "platform/shell/autostart.h"
#include "platform/shell/power_events.h"
#include "platform/shell/single_instance.h"
#include "platform/shell/tray_icon.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/skin_images.h"
#include "ui/windows/main_window.h"
#include "ui/windows/phone_actions.h"
#include "ui/windows/shell.h"

namespace zolu {
namespace {

struct Services {
  SingleInstance instance;
  TrayIcon tray;
  PowerWatch power;
};
Services* g_services = nullptr;
std::string g_linkText;

// What a later start hands over: its command line, and its link on a line of its own.
std::string HandOverText(const char* commandLine) {
  std::string text = commandLine ? commandLine : "";
  if (!g_linkText.empty()) text += "\n" + g_linkText;
  return text;
}

void PutLink(const std::string& link) {
  CMainWindow* w = shellState.mainWindow;
  if (w && !link.empty()) w->putNumber(link.data(), static_cast<int>(link.size()));
}

Services& Get() {
  if (!g_services) g_services = new Services();
  return *g_services;
}

Hwnd MainHandle() {
  CMainWindow* w = shellState.mainWindow;
  return w ? w->hwnd : 0;
}

// The icon: the round mark at the left of the skin's logo, a square as tray hosts like it.
TrayPicture IconFromSkin() {
  TrayPicture icon;
  SkinImage* logo = skinImageByName("cornerLogoUp.gif");
  if (!logo || logo->bitmap.empty()) return icon;
  int side = std::min(logo->bitmap.width(), logo->bitmap.height());
  icon.width = icon.height = side;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) icon.argb.push_back(logo->bitmap.Pixel(x, y));
  return icon;
}

// A later start's command line: run as our own, "show" when it had none.
void RunHandedOver(const std::string& text) {
  if (!MainHandle()) return;
  size_t cut = text.find('\n');
  std::string line = text.substr(0, cut);
  std::string link = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  if (!commandLineHides(line.c_str())) restoreFromTray();
  parseCommandLine(line.c_str(), [](const char* argument) { phoneActions.answerOrDial(argument); });
  PutLink(link);
}

bool HandOver(const char* commandLine) {
  std::string path = SingleInstanceSocketPath(DataFolder());
  int rc = Get().instance.Claim(path, HandOverText(commandLine), [](const std::string& line) {
    PostToUiThread([line] { RunHandedOver(line); });
  });
  return rc == 0;
}

void UpdateAutorun(bool enabled) { UpdateAutostartEntry(enabled, ExecutablePath().c_str()); }

void OnSleep(bool sleeping) {
  Hwnd main = MainHandle();
  if (sleeping) {
    // The main window signs off (un-REGISTER sent) before logind may put the machine to sleep.
    if (main) SendMessage(main, kWmPowerBroadcast, kPowerSuspend, 0);
    Get().power.ReleaseSleepDelay();
  } else {
    Get().power.HoldSleepDelay();
    if (main) SendMessage(main, kWmPowerBroadcast, kPowerResume, 0);
  }
}

void Start(CMainWindow* window) {
  Services& s = Get();
  TrayPicture icon = IconFromSkin();
  if (icon.width > 0) {
    Bitmap b(icon.width, icon.height);
    for (int y = 0; y < icon.height; ++y)
      for (int x = 0; x < icon.width; ++x) b.Row(y)[x] = icon.argb[static_cast<size_t>(y) * icon.width + x];
    appWindowIcon = b;
  }
  // Once the message loop runs, the main window has its number box.
  if (window && !g_linkText.empty()) PostToUiThread([] { PutLink(g_linkText); });
  SetQuitRequestHandler([] { requestShutdown(); });
  TrayIconEvents te;
  te.activate = [] { restoreFromTray(); };
  // A phone hidden to a tray that has gone away could not be brought back: it goes to the
  // task bar instead.
  te.watcher = [](bool present) {
    CMainWindow* w = shellState.mainWindow;
    if (!present && w && w->hwnd && shellState.hiddenToTray.load() && !IsWindowVisible(w->hwnd)) {
      w->show(kSwShowMinimized);
    }
  };
  te.contextMenu = [](int x, int y) {
    if (Hwnd main = MainHandle()) PostMessage(main, kMsgTrayMenu, 1, MakeLParam(x, y));
  };
  if (s.tray.Start(icon, "Zolu", te) == 0) s.tray.WaitForWatcher(1000);
  PowerEvents pe;
  pe.sleep = OnSleep;
  pe.shutdown = [] { requestShutdown(); };
  if (s.power.Start(pe) == 0) s.power.HoldSleepDelay();
}

void Stop() {
  if (!g_services) return;
  SetQuitRequestHandler(nullptr);
  g_services->power.Stop();
  g_services->tray.Stop();
  g_services->instance.Release();
}

bool TrayAvailable() { return g_services && g_services->tray.WatcherPresent(); }

}  // namespace

void InstallDesktopServices(const std::string& linkText) {
  g_linkText = linkText;
  shellHooks.handOverToRunningPhone = HandOver;
  shellHooks.updateAutorunShortcut = UpdateAutorun;
  shellHooks.startDesktopServices = Start;
  shellHooks.stopDesktopServices = Stop;
  shellHooks.trayAvailable = TrayAvailable;
}

}  // namespace zolu
