// The desktop services without the phone: a headless window layer with the tray icon and
// the logind power watch, for the D-Bus tests. Prints one line per
// event; reads commands from stdin.
//   stdout: "tray on NAME watcher 0|1" / "tray off" (no session bus), "watcher 0|1", "activate",
//           "menu X Y", "sleep 0|1", "shutdown", "held 0|1", "ended"
//   stdin:  "hold", "release", "held?", "quit"
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/gui/gui.h"
#include "platform/shell/power_events.h"
#include "platform/shell/tray_icon.h"

namespace {

using namespace zolu;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  if (InitGui(GuiBackend::Headless) != 0) return 2;
  TrayPicture icon;
  icon.width = icon.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) icon.argb.push_back(0xFF000000u | static_cast<uint32_t>(x * 16) << 16 | (y * 16));
  TrayIcon tray;
  TrayIconEvents te;
  te.activate = [] { Say("activate"); };
  te.contextMenu = [](int x, int y) { Say("menu " + std::to_string(x) + " " + std::to_string(y)); };
  te.watcher = [](bool present) { Say(std::string("watcher ") + (present ? "1" : "0")); };
  if (tray.Start(icon, "Zolu", te) == 0) {
    bool present = tray.WaitForWatcher(2000);
    Say("tray on " + tray.BusName() + " watcher " + (present ? "1" : "0"));
  } else {
    Say("tray off");
  }

  PowerWatch power;
  PowerEvents pe;
  pe.sleep = [](bool sleeping) { Say(std::string("sleep ") + (sleeping ? "1" : "0")); };
  pe.shutdown = [] { Say("shutdown"); };
  Say(power.Start(pe) == 0 ? "power on" : "power off");

  // Commands arrive on their own thread and run on the user-interface thread.
  std::thread input([&power] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "hold") power.HoldSleepDelay();
      else if (line == "release") power.ReleaseSleepDelay();
      else if (line == "held?") PostToUiThread([&power] { Say(std::string("held ") + (power.SleepDelayHeld() ? "1" : "0")); });
      else if (line == "quit") break;
    }
    PostQuitMessage(0);
  });
  input.detach();
  Msg m;
  while (GetMessage(&m) > 0) DispatchMessage(&m);
  power.Stop();
  tray.Stop();
  ShutdownGui();
  Say("ended");
  _exit(0);  // the input thread may still wait on stdin
}
