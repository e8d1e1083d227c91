#include "ui/windows/shell.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "conductor/engine_control.h"
#include "engine/notifier.h"
#include "media/handset/handset.h"
#include "media/sound_devices.h"
#include "platform/gui/gui.h"
#include "storage/app_config.h"
#include "storage/config_file.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/toolkit/list_items.h"
#include "ui/toolkit/message_window.h"
#include "ui/toolkit/skin_images.h"
#include "ui/windows/help_window.h"
#include "ui/windows/info_window.h"
#include "ui/windows/main_window.h"
#include "ui/windows/phone_actions.h"
#include "ui/windows/shell_notifier.h"

namespace zolu {

ShellState shellState;
ShellHooks shellHooks;

namespace {

constexpr int kMessageLimit = 500;

// A box asked for by an engine thread: the thread waits here, not inside the window layer,
// so that the end of the message loop can let it go.
struct BoxRequest {
  std::string text;
  int kind = 0;
  Hwnd owner = 0;
  int result = 0;
  bool done = false;
};
std::mutex g_boxMutex;
std::condition_variable g_boxDone;

int RunBox(Hwnd owner, const std::string& message, int kind) {
  CMessageWindow box(owner, message.c_str(), kind);
  return box.runModal() == 1 ? 1 : 0;
}


void DialFromCommandLine(const char* argument) { phoneActions.answerOrDial(argument); }

// SIGTERM and SIGINT end the phone in order: they are blocked in every thread and taken by
// one waiting thread, which asks the user-interface thread to shut down.
void WatchTerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      CMainWindow* w = shellState.mainWindow;
      if (w && w->hwnd && PostMessage(w->hwnd, kMsgShutdown, 0, 0) == 0) continue;
      PostQuitMessage(0);
    }
  }).detach();
}

}  // namespace

void endOfMessageLoop() {
  shellState.shuttingDown = true;
  appShuttingDown = true;
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_boxDone.notify_all();
}

std::string messageBoxText(const char* text, const char* title) {
  std::string t = text ? text : "";
  if (title && *title) return std::string(title) + "\n  " + t;
  return "Error\n   " + t;
}

int showMessageBox(void* owner, const char* text, const char* title, int kind) {
  if (text && std::strlen(text) > static_cast<size_t>(kMessageLimit)) return -1;
  std::string message = messageBoxText(text, title);
  Hwnd ownerHandle = 0;
  if (owner) ownerHandle = static_cast<CWindowObject*>(owner)->hwnd;
  else if (shellState.mainWindow) ownerHandle = shellState.mainWindow->hwnd;
  if (!GuiStarted() || shellState.shuttingDown.load()) {
    // Nobody is left to close a box: the text goes to the terminal instead.
    std::fprintf(stderr, "zolu-phone: %s\n", message.c_str());
    return 0;
  }
  if (IsUiThread()) return RunBox(ownerHandle, message, kind);
  auto request = std::make_shared<BoxRequest>();
  request->text = message;
  request->kind = kind;
  request->owner = ownerHandle;
  // A helper thread waits inside the window layer; this thread waits for the box or for
  // the end of the message loop, whichever comes first.
  std::thread([request] {
    int r = RunOnUiThread([request] {
      if (shellState.shuttingDown.load()) return 0;
      Hwnd o = request->owner && IsWindow(request->owner) ? request->owner : 0;
      return RunBox(o, request->text, request->kind);
    });
    std::lock_guard<std::mutex> lock(g_boxMutex);
    request->result = r > 0 ? r : 0;
    request->done = true;
    g_boxDone.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(g_boxMutex);
  g_boxDone.wait(lock, [&] { return request->done || shellState.shuttingDown.load(); });
  return request->done ? request->result : 0;
}

bool commandLineHides(const char* text) {
  bool hides = false;
  std::string copy = text ? text : "";
  // parseCommandLine with a dial that does nothing, on a copy.
  ShellState& s = shellState;
  bool was = s.hiddenToTray.load();
  s.hiddenToTray = false;
  parseCommandLine(copy.c_str(), [](const char*) {});
  hides = s.hiddenToTray.load();
  s.hiddenToTray = was;
  return hides;
}

int parseCommandLine(const char* text, void (*dial)(const char* argument)) {
  if (!text) return 0;
  std::string line = text;
  int count = 0;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if ((c != '/' && c != '-') || line.compare(i + 1, 4, "cmd:") != 0) {
      ++i;
      continue;
    }
    size_t from = i + 5, to = from;
    while (to < line.size() && line[to] != ' ' && line[to] != '-' && line[to] != '/') ++to;
    std::string argument = line.substr(from, to - from);
    ++count;
    if (argument.compare(0, 4, "hide") == 0) shellState.hiddenToTray = true;
    else if (dial) dial(argument.c_str());
    i = to;
  }
  return count;
}

void invalidateAllWindows() {
  if (!GuiStarted() || !IsUiThread()) return;
  CMainWindow* w = shellState.mainWindow;
  if (!w) return;
  for (CWindowObject* o : {static_cast<CWindowObject*>(w), static_cast<CWindowObject*>(w->infoWindow.get()),
                           static_cast<CWindowObject*>(w->helpWindow)}) {
    if (o && o->hwnd) InvalidateRect(o->hwnd, nullptr);
  }
  if (w->settingsWindow && w->settingsWindow->hwnd) InvalidateRect(w->settingsWindow->hwnd, nullptr);
  if (w->phoneBookWindow && w->phoneBookWindow->hwnd) InvalidateRect(w->phoneBookWindow->hwnd, nullptr);
}

void shellCommand(int what) {
  CMainWindow* w = shellState.mainWindow;
  if (what == -1) {
    if (shellHooks.closeOtherWindows) shellHooks.closeOtherWindows();
    if (w) {
      if (w->infoWindow && shellState.infoWindowOpen) w->infoWindow->OnClose();
      if (w->helpWindow) w->helpWindow->OnClose();
      if (w->hwnd) ShowWindow(w->hwnd, kSwHide);
    }
    PostQuitMessage(0);
    return;
  }
  if (!w || !w->hwnd) return;
  if (what == 0) {
    SendMessage(w->hwnd, kMsgShowWindow, kSwHide, 0);
    shellState.hiddenToTray = true;
  } else {
    SendMessage(w->hwnd, kMsgShowWindow, kSwShow, 0);
    shellState.hiddenToTray = false;
  }
}

int RunWindowedPhone(const WindowedOptions& options) {
  // 1. Clear state.
  shellState.mainWindow = nullptr;
  shellState.hiddenToTray = false;
  shellState.shuttingDown = false;
  shellState.settingsWindowOpen = shellState.phoneBookWindowOpen = shellState.infoWindowOpen = 0;
  tooltipsEnabled = 0;
  paintRasterOp = 0x00CC0020;
  if (!options.headless) WatchTerminationSignals();
  if (InitGui(options.headless ? GuiBackend::Headless : GuiBackend::Sdl) != 0) return -1;
  // 2. Single instance.
  if (shellHooks.handOverToRunningPhone && shellHooks.handOverToRunningPhone(options.commandLine.c_str())) {
    ShutdownGui();
    return 0;
  }
  // 3-5. Fonts, brushes, skin pictures.
  if (createAppResources() != 0 || loadAllSkinImages() != kSkinPictureCount) {
    std::fprintf(stderr, "zolu-phone: the skin or the fonts could not be loaded\n");
  }
  SetNotifier(&shellNotifier());
  // 7-8. The engine loads config.xml.
  StartEngine();
  inMessageColor = appConfig.inMsgCol;
  outMessageColor = appConfig.outMsgCol;
  // 9-10. Volumes left at zero, first run.
  shellState.firstRun = ApplyShellConfigRules() == 1;
  // 11.
  if (shellHooks.updateAutorunShortcut) shellHooks.updateAutorunShortcut(appConfig.autorun != 0);
  // 12.
  EnumerateSoundDevices();
  if (shellState.firstRun) ApplyMixerDefaults();
  // 13-15. A phone started hidden is never mapped: with a tray it waits there, without one
  // in the task bar.
  auto* window = new CMainWindow();
  shellState.mainWindow = window;
  if (shellHooks.startDesktopServices) shellHooks.startDesktopServices(window);
  bool hidden = commandLineHides(options.commandLine.c_str());
  bool tray = shellHooks.trayAvailable && shellHooks.trayAvailable();
  if (hidden) {
    shellState.hiddenToTray = true;
    window->firstPaintHidden = 2;
    window->show(tray ? kSwHide : kSwShowMinimized);
  } else {
    window->show(kSwShowNormal);
  }
  if (!window->hwnd || !window->display) {
    std::fprintf(stderr, "zolu-phone: the main window could not be made\n");
    std::_Exit(255);
  }
  // 16-17. The handset after the sound output; without one the phone runs as it is.
  OpenSoundOutput(window, true);
  OpenHandset();
  // 18. A configuration older than version 2 (or none) is a first start: the settings.
  if (appConfig.vers < 2 && mainWindowHooks.openSettings) mainWindowHooks.openSettings(window);
  // 19.
  parseCommandLine(options.commandLine.c_str(), DialFromCommandLine);
  std::printf("window ready\n");
  std::fflush(stdout);
  // 20.
  Msg m;
  while (GetMessage(&m) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // Teardown.
  endOfMessageLoop();
  StopEngine();
  CloseHandset();
  OpenSoundOutput(nullptr, false);
  if (shellHooks.stopDesktopServices) shellHooks.stopDesktopServices();
  shellState.mainWindow = nullptr;
  delete window;
  releaseAllWindows();
  freeAppResources();
  freeAllSkinImages();
  ShutdownGui();
  return 0;
}

}  // namespace zolu
