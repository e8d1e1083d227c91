// The windowed phone's shell: start-up and teardown in order, the command line, the
// program's message box, hide/show/shut down, and the state the windows and the
// notifications share. The desktop services (tray icon, run at start-up, single instance)
// plug in through shellHooks.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace zolu {

class CMainWindow;
class CWindowObject;

// The main window as engine threads see it: set and cleared on the user-interface thread
// while notifications may already read it.
class SharedWindowPointer {
 public:
  SharedWindowPointer& operator=(CMainWindow* window) {
    pointer_.store(window);
    return *this;
  }
  operator CMainWindow*() const { return pointer_.load(); }
  CMainWindow* operator->() const { return pointer_.load(); }

 private:
  std::atomic<CMainWindow*> pointer_{nullptr};
};

struct ShellState {
  SharedWindowPointer mainWindow;
  std::atomic<bool> hiddenToTray{false};
  // Set on the user-interface thread when the message loop has ended, before the engine
  // stops; every notification reads it.
  std::atomic<bool> shuttingDown{false};
  uint8_t settingsWindowOpen = 0, phoneBookWindowOpen = 0, infoWindowOpen = 0;
  bool firstRun = false;
};
extern ShellState shellState;

// What the desktop services provide; unset ones do nothing (no tray: closing minimizes).
struct ShellHooks {
  // Another phone of this user runs: it was asked to show itself (and given the command
  // line); true ends this start with exit code 0.
  bool (*handOverToRunningPhone)(const char* commandLine) = nullptr;
  void (*updateAutorunShortcut)(bool enabled) = nullptr;
  // After the main window exists / before it goes.
  void (*startDesktopServices)(CMainWindow* window) = nullptr;
  void (*stopDesktopServices)() = nullptr;
  bool (*trayAvailable)() = nullptr;
  // Closes the settings, phone book and chat windows (requestShutdown).
  void (*closeOtherWindows)() = nullptr;
};
extern ShellHooks shellHooks;

struct WindowedOptions {
  std::string commandLine;  // the "/cmd:" switches, in order, separated by spaces
  bool headless = false;    // windows in memory only (tests)
};

// Runs the windowed phone; the exit code. -1 when the window system cannot start.
int RunWindowedPhone(const WindowedOptions& options);

// Scans for "/cmd:" or "-cmd:" switches: "hide" sets hidden-to-tray, any other argument
// goes to dial (the call button's request). Returns the number of switches.
int parseCommandLine(const char* text, void (*dial)(const char* argument));
// Whether the command line holds a "/cmd:hide".
bool commandLineHides(const char* text);

// -1 shuts down, 0 hides to the tray, 5 shows.
void shellCommand(int what);
inline void requestShutdown() { shellCommand(-1); }
inline void hideToTray() { shellCommand(0); }
inline void restoreFromTray() { shellCommand(5); }

// The program's message box: 1 when closed with Ok, 0 otherwise, -1 for a text longer than
// 500 characters. From an engine thread it is shown by the user-interface thread while the
// caller waits; once the message loop has ended it returns 0 at once.
int showMessageBox(void* owner, const char* text, const char* title, int kind);
// "TITLE\n  TEXT", or "Error\n   TEXT" without a title.
std::string messageBoxText(const char* text, const char* title);
// What the end of the message loop sets off: the shutting-down flag, and every engine
// thread still waiting for a box is let go (with 0).
void endOfMessageLoop();
// Marks every window for repainting (the inverted colours).
void invalidateAllWindows();

}  // namespace zolu
