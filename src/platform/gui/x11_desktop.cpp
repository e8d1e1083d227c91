/*
 * Keeps one shared X connection behind a mutex and answers two questions over it: where the
 * pointer is and what Xft.dpi says. The pointer query needs an earlier X11Open, while the DPI
 * query borrows the shared connection or opens one just for the call. Each public function holds
 * the mutex throughout, so X11Close can't free the display during a query.
 */
#include "platform/gui/x11_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zolu::gui_internal {
namespace {

Display* g_display = nullptr;
std::mutex g_mutex;

int DpiFrom(Display* d) {
  const char* resources = XResourceManagerString(d);
  if (!resources) return 0;
  // One "name:\tvalue" per line.
  for (const char* line = resources; line && *line;) {
    const char* end = std::strchr(line, '\n');
    // The eight characters include the colon, so strtod starts at the tab and skips it: a value of
    // 96.5 gives 96.
    if (std::strncmp(line, "Xft.dpi:", 8) == 0) return static_cast<int>(std::strtod(line + 8, nullptr));
    line = end ? end + 1 : nullptr;
  }
  return 0;
}

}  // namespace

bool X11Open() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_display) g_display = XOpenDisplay(nullptr);
  return g_display != nullptr;
}

void X11Close() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_display) XCloseDisplay(g_display);
  g_display = nullptr;
}

bool X11PointerNow(int* x, int* y, bool* leftDown) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_display) return false;
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask;
  // This is also false when the pointer is on another screen than the root window's; the outputs
  // then stay untouched.
  if (!XQueryPointer(g_display, DefaultRootWindow(g_display), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  *x = rx;
  *y = ry;
  *leftDown = (mask & Button1Mask) != 0;
  return true;
}

int X11XftDpi() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_display) return DpiFrom(g_display);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 0;
  int dpi = DpiFrom(d);
  XCloseDisplay(d);
  return dpi;
}

}  // namespace zolu::gui_internal
