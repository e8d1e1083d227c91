// In-memory windows for tests: no display, input injected through headless.h, every
// window's screen surface readable.
#include <condition_variable>
#include <mutex>

#include "platform/gui/backend.h"
#include "platform/gui/headless.h"

namespace zolu {
namespace gui_internal {
namespace {

// Stands in for a desktop in tests: the calls that would arrange or show native windows do
// nothing, and only the clipboard, work area, cursor position and the window being moved are
// remembered. MakeHeadlessBackend leaves a pointer to the backend in g_headless, through which the
// test functions reach it. They hand their input to the core's Input functions, so the gui must be
// started and the caller must be on its user-interface thread. Mouse does the hit test that a
// window system would do and carries out a caption move itself.
class HeadlessBackend final : public Backend {
 public:
  int Start() override { return 0; }
  void Stop() override {}
  int CreateNative(WindowRecord&) override { return 0; }
  void DestroyNative(WindowRecord&) override {}
  void ShowNative(WindowRecord&, bool) override {}
  void MinimizeNative(WindowRecord&, bool) override {}
  void PlaceNative(WindowRecord&) override {}
  void TitleNative(WindowRecord&) override {}
  void IconNative(WindowRecord&) override {}
  void ShapeNative(WindowRecord&) override {}
  void PresentNative(WindowRecord&, const Rect&) override {}
  void FocusNative(WindowRecord&) override {}
  void FlashNative(WindowRecord&) override {}
  void TopmostNative(WindowRecord&) override {}
  void CaptureNative(bool) override {}
  void BeginMoveNative(WindowRecord& w) override { moving = w.hwnd; }
  void CursorNative(CursorShape) override {}
  int SetClipboardUtf8(const std::string& text) override {
    clipboard = text;
    return 0;
  }
  int GetClipboardUtf8(std::string* text) override {
    *text = clipboard;
    return 0;
  }
  Rect WorkArea() override { return workArea; }
  Point CursorPos() override { return cursor; }
  void Pump(int timeoutMs) override {
    if (timeoutMs <= 0) return;
    std::unique_lock<std::mutex> lock(m);
    // The flag, not the notification, ends the wait, so a Wake that came before this line still
    // counts and a spurious wakeup does not.
    cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return woken; });
    woken = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(m);
    woken = true;
    cv.notify_all();
  }

  std::mutex m;
  std::condition_variable cv;
  bool woken = false;
  std::string clipboard;
  Rect workArea{0, 0, 1280, 1024};
  Point cursor;
  Hwnd moving = 0;
  Point moveGrab;
};

HeadlessBackend* g_headless = nullptr;

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() {
  auto b = std::make_unique<HeadlessBackend>();
  g_headless = b.get();
  return b;
}

}  // namespace gui_internal

namespace headless {
using namespace gui_internal;

namespace {
// The pointer alone proves little, as nothing resets it when the gui stops; the other tests tell
// whether this backend is the one running.
bool Ready() { return g_headless && GuiStarted() && CurrentGuiBackend() == GuiBackend::Headless && IsUiThread(); }

// The first hit from the top wins. Edges are half-open: a window at x 100 with width 50 takes 100
// to 149. A point in a cut-off corner falls through to the window below.
Hwnd WindowAt(int x, int y) {
  for (Hwnd h : WindowsTopFirst()) {
    WindowRecord* w = FindWindowRecord(h);
    if (!w || !w->visible || w->minimized) continue;
    int cx = x - w->x, cy = y - w->y;
    if (cx < 0 || cy < 0 || cx >= w->width || cy >= w->height) continue;
    if (w->shaped && !RoundRectRegionContains(w->shapeRight, w->shapeBottom, w->shapeEw, w->shapeEh, cx, cy)) continue;
    return h;
  }
  return 0;
}
}  // namespace

void SetWorkArea(const Rect& r) {
  if (g_headless) g_headless->workArea = r;
}

void SetCursorPos(int x, int y) {
  if (!Ready()) return;
  g_headless->cursor = Point{x, y};
  SetPointer(x, y);
}

Hwnd Mouse(uint32_t message, int screenX, int screenY, int wheelDelta) {
  if (!Ready()) return 0;
  g_headless->cursor = Point{screenX, screenY};
  // A window being moved by its caption follows the pointer like a native drag.
  if (g_headless->moving) {
    WindowRecord* w = FindWindowRecord(g_headless->moving);
    if (!w) {
      g_headless->moving = 0;
    } else if (message == kWmMouseMove) {
      // The step since the last position moves the window: grabbed at (110, 60) and now at (115,
      // 62), a window at (100, 50) goes to (105, 52). The new position must then be stored, or the
      // next step would count this one again.
      Point d{screenX - g_headless->moveGrab.x, screenY - g_headless->moveGrab.y};
      MoveWindow(w->hwnd, w->x + d.x, w->y + d.y, w->width, w->height);
      g_headless->moveGrab = Point{screenX, screenY};
      return w->hwnd;
    } else if (message == kWmLButtonUp) {
      g_headless->moving = 0;
      InputMouse(0, kWmLButtonUp, screenX, screenY, 0);  // the move ate the release
      return w->hwnd;
    }
  }
  // Every left press is remembered, because BeginMoveNative gets no pointer position and a move
  // started by this press needs its starting point.
  if (message == kWmLButtonDown) g_headless->moveGrab = Point{screenX, screenY};
  return InputMouse(WindowAt(screenX, screenY), message, screenX, screenY, wheelDelta);
}

Hwnd MouseAt(Hwnd hwnd, uint32_t message, int x, int y, int wheelDelta) {
  WindowRecord* w = Ready() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return 0;
  return Mouse(message, w->x + x, w->y + y, wheelDelta);
}

Hwnd Key(int virtualKey, bool down) { return Ready() ? InputKey(virtualKey, down, false) : 0; }

Hwnd Char(uint8_t character) { return Ready() ? InputChar(character) : 0; }

int DropFiles(Hwnd hwnd, const std::vector<std::string>& paths, int x, int y) {
  return Ready() ? InputDrop(hwnd, paths, x, y) : -1;
}

// Naming no gaining window tells the core that the focus left the program altogether.
void LoseFocus() {
  if (Ready()) InputFocus(0, GetFocus());
}

const Bitmap* Surface(Hwnd hwnd) {
  WindowRecord* w = Ready() ? FindWindowRecord(hwnd) : nullptr;
  return w ? &w->surface : nullptr;
}

// Coordinates are relative to the window; without a shape the whole rectangle counts.
bool ShapeContains(Hwnd hwnd, int x, int y) {
  WindowRecord* w = Ready() ? FindWindowRecord(hwnd) : nullptr;
  if (!w || x < 0 || y < 0 || x >= w->width || y >= w->height) return false;
  return !w->shaped || RoundRectRegionContains(w->shapeRight, w->shapeBottom, w->shapeEw, w->shapeEh, x, y);
}

int FlashCount(Hwnd hwnd) {
  WindowRecord* w = Ready() ? FindWindowRecord(hwnd) : nullptr;
  return w ? w->flashCount : 0;
}

bool IsTopmost(Hwnd hwnd) {
  WindowRecord* w = Ready() ? FindWindowRecord(hwnd) : nullptr;
  return w && w->topmost;
}

}  // namespace headless
}  // namespace zolu
