// The phone's icon in the desktop's tray: a StatusNotifierItem on the session bus. The
// desktop's StatusNotifierWatcher shows it; when the watcher comes back (a restarted panel)
// the item registers again. Where no watcher is on the bus the icon cannot be seen, and
// WatcherPresent tells the shell so.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/bus_loop.h"

namespace zolu {

struct TrayIconEvents {
  // All three run on the user-interface thread (platform/gui's queue).
  std::function<void()> activate;                 // the icon's primary click: show
  std::function<void(int x, int y)> contextMenu;  // the icon's menu click, screen position
  std::function<void(bool present)> watcher;      // whenever a watcher appears or leaves
};

struct TrayPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // rows top first, 0xAARRGGBB
};

class TrayIcon {
 public:
  TrayIcon() = default;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon() { Stop(); }

  // 0 when the item is on the session bus (shown once a watcher takes it), -1 when there is
  // no session bus.
  int Start(const TrayPicture& icon, const std::string& toolTip, TrayIconEvents events);
  void Stop();
  bool WatcherPresent() const { return watcherPresent.load(); }
  // Waits until the bus has said whether a watcher took the item (at most timeoutMs), so
  // that a phone started hidden knows whether its tray icon can be seen. WatcherPresent().
  bool WaitForWatcher(int timeoutMs);
  const std::string& BusName() const { return busName; }

  // Bus side, public for the C callbacks of sd-bus.
  struct Shared;

 private:
  BusLoop loop;
  Shared* shared = nullptr;
  std::string busName;
  std::atomic<bool> watcherPresent{false};
};

}  // namespace zolu
