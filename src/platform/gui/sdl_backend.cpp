// Real windows through SDL2's video subsystem. Every window is an SDL shaped window so that
// its rounded outline can be set later; drawing goes to the window's software surface.
#include <SDL2/SDL.h>
#include <SDL2/SDL_shape.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/cp1257.h"
#include "platform/gui/backend.h"
#include "platform/gui/x11_desktop.h"

namespace zolu::gui_internal {
namespace {

// Connects the window core to SDL2: the core's calls reach SdlBackend and become SDL window calls,
// while Pump takes SDL's events and Handle turns them into calls of the core's Input functions.
// Each window record points to its Native, and byId leads from an SDL window id back to the
// handle. Records and Input calls count in the program's pixels and SDL in the screen's, so
// positions and sizes are multiplied by scale on the way out and divided by it on the way in.
// Other threads only push SDL events, through Wake and the DropTrigger.
struct Native {
  SDL_Window* window = nullptr;
  bool shapedCapable = false;
};

SDL_Window* Win(WindowRecord& w) { return w.native ? static_cast<Native*>(w.native)->window : nullptr; }

// Contiguous key ranges are mapped by offset: SDLK_c gives 'A' + 2 = 0x43, SDLK_F5 gives 0x70 + 4
// = 0x74. Keypad 0 needs its own case because SDL places it after keypad 9. The result 0 means no
// equivalent, and Handle then sends no key message.
int VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return kVkF1 + (k - SDLK_F1);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return kVkNumpad0 + 1 + (k - SDLK_KP_1);
  switch (k) {
    case SDLK_KP_0: return kVkNumpad0;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_RETURN: case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return kVkShift;
    case SDLK_LCTRL: case SDLK_RCTRL: return kVkControl;
    case SDLK_LALT: case SDLK_RALT: return kVkMenu;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_KP_MULTIPLY: return kVkMultiply;
    case SDLK_KP_PLUS: return kVkAdd;
    case SDLK_KP_MINUS: return kVkSubtract;
    case SDLK_KP_PERIOD: return kVkDecimal;
    case SDLK_KP_DIVIDE: return kVkDivide;
    case SDLK_SEMICOLON: return 0xBA;
    case SDLK_EQUALS: return 0xBB;
    case SDLK_COMMA: return 0xBC;
    case SDLK_MINUS: return 0xBD;
    case SDLK_PERIOD: return 0xBE;
    case SDLK_SLASH: return 0xBF;
    case SDLK_BACKQUOTE: return 0xC0;
    case SDLK_LEFTBRACKET: return 0xDB;
    case SDLK_BACKSLASH: return 0xDC;
    case SDLK_RIGHTBRACKET: return 0xDD;
    case SDLK_QUOTE: return 0xDE;
    default: return 0;
  }
}

// For the window tests under Xvfb, where no program can drag a file: with
// ZOLU_TEST_DROP_TRIGGER naming a file, that file's lines (paths) are dropped on the window
// with the keyboard focus as soon as it appears, through the same events a desktop drop
// sends; the file is removed.
class DropTrigger {
 public:
  // Without the variable no thread is started; Stop copes with that through joinable().
  void Start() {
    const char* path = std::getenv("ZOLU_TEST_DROP_TRIGGER");
    if (!path || !*path) return;
    path_ = path;
    running_ = true;
    thread_ = std::thread([this] { Watch(); });
  }
  // The flag is seen after the current sleep or file pass, so the join can take about a tenth of a
  // second.
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Watch() {
    while (running_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::ifstream in(path_);
      if (!in) continue;
      std::vector<std::string> paths;
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) paths.push_back(line);
      in.close();
      // Removed before the events go out, so that the next round does not drop the same paths
      // again.
      std::remove(path_.c_str());
      Push(SDL_DROPBEGIN, nullptr);
      // Handle frees the path with SDL_free, so each event needs its own copy from SDL's
      // allocator.
      for (const std::string& p : paths) Push(SDL_DROPFILE, SDL_strdup(p.c_str()));
      Push(SDL_DROPCOMPLETE, nullptr);
    }
  }
  // Runs on the watching thread. Going through SDL's queue means that the drop itself is handled
  // by Pump on the user-interface thread.
  static void Push(Uint32 type, char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.file = file;
    e.drop.windowID = 0;  // the window with the keyboard focus, found when it arrives
    SDL_PushEvent(&e);
  }
  std::string path_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

class SdlBackend final : public Backend {
 public:
  int Start() override {
    // Without this the X11 backend draws through a GL texture and the window shape is lost.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Otherwise SDL would send SDL_QUIT when its last window closes, and Handle would pass that on
    // as a request to end the program.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The click that gives a window the focus is also delivered as a mouse press, so a button
    // reacts to the first click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return -1;
    wakeEvent = SDL_RegisterEvents(1);
    // Read once; every later conversion uses this copy, so native sizes and pointer positions
    // agree for the whole run.
    scale = GuiScale();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) X11Open();
    // SDL_TEXTINPUT, the source of printable characters in Handle, arrives only while text input
    // is on.
    SDL_StartTextInput();
    dropTrigger.Start();
    return 0;
  }
  void Stop() override {
    // The thread pushes SDL events, so it must have ended before SDL is shut down. Windows and
    // cursors are likewise released while the video subsystem is still up.
    dropTrigger.Stop();
    for (SDL_Window* w : dying) SDL_DestroyWindow(w);
    dying.clear();
    for (SDL_Cursor* c : cursors) {
      if (c) SDL_FreeCursor(c);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    X11Close();
  }

  int CreateNative(WindowRecord& w) override {
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (w.exStyle & kWsExToolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
    if (w.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    auto* n = new Native();
    // The shaped call takes unsigned positions, so negative ones are clamped to 0 here; the
    // SDL_SetWindowPosition at the end gives the real place, for example x = -20 on a screen to
    // the left.
    n->window = SDL_CreateShapedWindow(w.title.c_str(), static_cast<unsigned>(std::max(0, w.x * scale)),
                                       static_cast<unsigned>(std::max(0, w.y * scale)),
                                       static_cast<unsigned>(w.width * scale), static_cast<unsigned>(w.height * scale),
                                       flags);
    n->shapedCapable = n->window != nullptr;
    // Without shape support an ordinary borderless window is used. shapedCapable stays false, and
    // ApplyShape then leaves the window rectangular.
    if (!n->window) {
      n->window = SDL_CreateWindow(w.title.c_str(), w.x * scale, w.y * scale, w.width * scale, w.height * scale, flags);
    }
    if (!n->window) {
      delete n;
      return -1;
    }
    w.native = n;
    // From here on events find their handle; the entry has to be erased before the window goes
    // away.
    byId[SDL_GetWindowID(n->window)] = w.hwnd;
    // The first shape also moves a shaped window to where it was asked for; give it its
    // rectangle now so that later shapes leave the position alone.
    if (n->shapedCapable) ApplyShape(w, false);
    SDL_SetWindowPosition(n->window, w.x * scale, w.y * scale);
    return 0;
  }

  void DestroyNative(WindowRecord& w) override {
    auto* n = static_cast<Native*>(w.native);
    if (!n) return;
    if (moving == w.hwnd) moving = 0;
    // Events still queued for this window now resolve to handle 0. This matters most for a window
    // that is only hidden and lives on in the dying list.
    byId.erase(SDL_GetWindowID(n->window));
    if (SDL_GetMouseState(nullptr, nullptr) != 0) {
      // Destroyed while a button is held (the press that closed a popup): SDL would miss the
      // release and then ignore the next press, so the window is only hidden until then.
      SDL_HideWindow(n->window);
      dying.push_back(n->window);
    } else {
      SDL_DestroyWindow(n->window);
    }
    delete n;
    w.native = nullptr;
  }

  void ShowNative(WindowRecord& w, bool show) override {
    if (SDL_Window* s = Win(w)) {
      if (show) {
        SDL_ShowWindow(s);
        // Set again after showing, because a window manager may choose a place of its own when a
        // window appears.
        SDL_SetWindowPosition(s, w.x * scale, w.y * scale);
      } else {
        SDL_HideWindow(s);
      }
    }
  }
  void MinimizeNative(WindowRecord& w, bool minimize) override {
    if (SDL_Window* s = Win(w)) minimize ? SDL_MinimizeWindow(s) : SDL_RestoreWindow(s);
  }
  void PlaceNative(WindowRecord& w) override {
    SDL_Window* s = Win(w);
    if (!s) return;
    int cw, ch;
    SDL_GetWindowSize(s, &cw, &ch);
    // The size is set only when it differs, so a plain move causes no resize.
    if (cw != w.width * scale || ch != w.height * scale) SDL_SetWindowSize(s, w.width * scale, w.height * scale);
    SDL_SetWindowPosition(s, w.x * scale, w.y * scale);
  }
  void TitleNative(WindowRecord& w) override {
    if (SDL_Window* s = Win(w)) SDL_SetWindowTitle(s, w.title.c_str());
  }
  void IconNative(WindowRecord& w) override {
    SDL_Window* s = Win(w);
    if (!s || w.icon.empty()) return;
    // The surface only borrows the icon's pixels, packed at 4 bytes each; freeing it leaves the
    // bitmap alone.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(w.icon.Row(0)), w.icon.width(),
                                                           w.icon.height(), 32, w.icon.width() * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(s, icon);
    SDL_FreeSurface(icon);
  }
  void ShapeNative(WindowRecord& w) override { ApplyShape(w, w.shaped); }

  void PresentNative(WindowRecord& w, const Rect& r) override {
    SDL_Window* s = Win(w);
    if (!s) return;
    SDL_Surface* out = SDL_GetWindowSurface(s);
    if (!out) return;
    // Clipped in the program's pixels to both the native surface and the bitmap, since their sizes
    // can differ around a resize. The division rounds down, so a block that would fit only partly
    // is never written.
    Rect c = IntersectRects(
        r, Rect{0, 0, std::min(out->w / scale, w.surface.width()), std::min(out->h / scale, w.surface.height())});
    if (c.empty()) return;
    SDL_LockSurface(out);
    // Starts at the first changed pixel while the pitch stays that of the whole bitmap row, which
    // steps to the same column one row down.
    const uint32_t* from = w.surface.Row(c.top) + c.left;
    int fromPitch = w.surface.width() * 4;
    if (scale > 1) {
      // Each pixel becomes a scale x scale block; the rows are then converted as usual.
      int sw = c.width() * scale, sh = c.height() * scale;
      scaled.resize(static_cast<size_t>(sw) * sh);
      for (int y = 0; y < sh; ++y) {
        const uint32_t* src = w.surface.Row(c.top + y / scale) + c.left;
        uint32_t* dst = scaled.data() + static_cast<size_t>(y) * sw;
        for (int x = 0; x < sw; ++x) dst[x] = src[x / scale];
      }
      from = scaled.data();
      fromPitch = sw * 4;
    }
    SDL_Rect sr{c.left * scale, c.top * scale, c.width() * scale, c.height() * scale};
    // The window surface has whatever pixel format the screen uses, so the pixels are converted
    // and not copied. The target address is built from the surface's own pitch and pixel size.
    SDL_ConvertPixels(sr.w, sr.h, SDL_PIXELFORMAT_ARGB8888, from, fromPitch, out->format->format,
                      static_cast<uint8_t*>(out->pixels) + sr.y * out->pitch + sr.x * out->format->BytesPerPixel,
                      out->pitch);
    SDL_UnlockSurface(out);
    SDL_UpdateWindowSurfaceRects(s, &sr, 1);
  }

  void FocusNative(WindowRecord& w) override {
    if (SDL_Window* s = Win(w)) {
      SDL_RaiseWindow(s);
      SDL_SetWindowInputFocus(s);
    }
  }
  void FlashNative(WindowRecord& w) override {
    if (SDL_Window* s = Win(w)) SDL_FlashWindow(s, SDL_FLASH_BRIEFLY);
  }
  void TopmostNative(WindowRecord& w) override {
    if (SDL_Window* s = Win(w)) SDL_SetWindowAlwaysOnTop(s, w.topmost ? SDL_TRUE : SDL_FALSE);
  }
  void CaptureNative(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }
  // Remembers where inside the window the pointer took hold: window at (100, 50) and pointer at
  // (130, 60) give a grab of (30, 10). Handle subtracts it from each new position, so a pointer at
  // (200, 90) puts the window at (170, 80). The capture keeps events coming when the pointer runs
  // ahead of the window.
  void BeginMoveNative(WindowRecord& w) override {
    int gx, gy;
    PointerNow(&gx, &gy);
    moving = w.hwnd;
    grab = Point{gx - w.x, gy - w.y};
    SDL_CaptureMouse(SDL_TRUE);
  }
  void CursorNative(CursorShape shape) override {
    int i = static_cast<int>(shape);
    if (!cursors[i]) {
      // Indexed by the CursorShape value, so the order must match that enum, and a new shape also
      // needs another slot in cursors.
      static const SDL_SystemCursor kMap[] = {SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEWE,
                                              SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,
                                              SDL_SYSTEM_CURSOR_WAIT};
      // Made at first use and kept until Stop. If SDL cannot make it, the current cursor stays and
      // the next request tries again.
      cursors[i] = SDL_CreateSystemCursor(kMap[i]);
    }
    if (cursors[i]) SDL_SetCursor(cursors[i]);
  }
  int SetClipboardUtf8(const std::string& text) override { return SDL_SetClipboardText(text.c_str()) == 0 ? 0 : -1; }
  int GetClipboardUtf8(std::string* text) override {
    char* t = SDL_GetClipboardText();
    if (!t) return -1;
    *text = t;
    SDL_free(t);
    return 0;
  }
  Rect WorkArea() override {
    SDL_Rect r;
    // The full display bounds are asked for only when the usable ones fail; the fixed rectangle is
    // the last resort and is already in the program's pixels.
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return Rect{0, 0, 1024, 768};
    return Rect{r.x / scale, r.y / scale, (r.x + r.w) / scale, (r.y + r.h) / scale};
  }
  Point CursorPos() override {
    int x, y;
    PointerNow(&x, &y);
    return Point{x, y};
  }

  // Waits at most for the first event, then empties the queue without waiting, so a burst of input
  // is handled in one call.
  void Pump(int timeoutMs) override {
    SDL_Event e;
    int got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) : SDL_PollEvent(&e);
    while (got) {
      Handle(e);
      got = SDL_PollEvent(&e);
    }
    // Checked after the events, because one of them may have been the release that the hidden
    // windows were waiting for.
    if (!dying.empty() && SDL_GetMouseState(nullptr, nullptr) == 0) {
      for (SDL_Window* w : dying) SDL_DestroyWindow(w);
      dying.clear();
    }
  }
  // The event carries nothing and Handle ignores it; its arrival alone ends the wait in Pump.
  // SDL_PushEvent may be called from any thread.
  void Wake() override {
    SDL_Event e;
    SDL_zero(e);
    e.type = wakeEvent;
    SDL_PushEvent(&e);
  }

 private:
  // The pointer on the screen in the program's pixels. SDL's global state is only brought
  // up to date by some events, so while a window follows the pointer it would lag or stand
  // still; the X server is asked directly where there is one.
  Uint32 PointerNow(int* x, int* y) {
    Uint32 buttons = SDL_GetGlobalMouseState(x, y);
    bool left = false;
    // When the X server answers, its left-button state replaces that bit of SDL's mask; the other
    // buttons keep what SDL reported.
    if (X11PointerNow(x, y, &left)) buttons = left ? (buttons | SDL_BUTTON_LMASK) : (buttons & ~SDL_BUTTON_LMASK);
    *x /= scale;
    *y /= scale;
    return buttons;
  }

  // Builds a mask as large as the native window. Each screen pixel asks about the program pixel it
  // belongs to, so corners step in scale-sized blocks and match the enlarged picture. With rounded
  // false the whole rectangle is visible. The size comes from the record at the time of the call,
  // so a new size needs a new mask.
  void ApplyShape(WindowRecord& w, bool rounded) {
    auto* n = static_cast<Native*>(w.native);
    if (!n || !n->shapedCapable) return;
    int mw = w.width * scale, mh = w.height * scale;
    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormat(0, mw, mh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!mask) return;
    SDL_LockSurface(mask);
    for (int y = 0; y < mh; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mask->pixels) + y * mask->pitch);
      for (int x = 0; x < mw; ++x) {
        bool in = !rounded ||
                  RoundRectRegionContains(w.shapeRight, w.shapeBottom, w.shapeEw, w.shapeEh, x / scale, y / scale);
        row[x] = in ? 0xFFFFFFFFu : 0x00000000u;
      }
    }
    SDL_UnlockSurface(mask);
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeBinarizeAlpha;
    // Mask alpha is either 255 or 0, so the cutoff of 128 separates inside from outside with
    // nothing in between.
    mode.parameters.binarizationCutoff = 128;
    SDL_SetWindowShape(n->window, mask, &mode);
    SDL_FreeSurface(mask);
  }

  Hwnd HwndOf(Uint32 windowId) {
    auto it = byId.find(windowId);
    return it == byId.end() ? 0 : it->second;
  }

  // Window-relative screen pixels become screen positions in program pixels: at scale 2, (31, 9)
  // in a window at (100, 50) gives (115, 54). With no known window the scaled position is passed
  // on as it is.
  void ToScreen(Hwnd h, int x, int y, int* sx, int* sy) {
    WindowRecord* w = FindWindowRecord(h);
    *sx = x / scale + (w ? w->x : 0);
    *sy = y / scale + (w ? w->y : 0);
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_MOUSEMOTION: {
        if (moving) {
          WindowRecord* w = FindWindowRecord(moving);
          int gx, gy;
          Uint32 buttons = PointerNow(&gx, &gy);
          // If the window is gone or the button is no longer down, the move ends here and the
          // event goes on as an ordinary mouse move.
          if (w && (buttons & SDL_BUTTON_LMASK)) {
            SetWindowPos(w->hwnd, gx - grab.x, gy - grab.y, 0, 0, kSwpNoSize | kSwpNoZOrder);
            return;
          }
          EndMove();
        }
        Hwnd h = HwndOf(e.motion.windowID);
        int sx, sy;
        ToScreen(h, e.motion.x, e.motion.y, &sx, &sy);
        InputMouse(h, kWmMouseMove, sx, sy, 0);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (!down && moving && e.button.button == SDL_BUTTON_LEFT) {
          // The move ate the release, as a native caption drag does; only the button state
          // is brought up to date.
          EndMove();
          int gx, gy;
          PointerNow(&gx, &gy);
          InputMouse(0, kWmLButtonUp, gx, gy, 0);
          return;
        }
        uint32_t msg = 0;
        // SDL counts presses in a row, while Win32 alternates: presses 1, 2, 3, 4 become down,
        // double, down, double.
        bool dbl = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: msg = down ? (dbl ? kWmLButtonDblClk : kWmLButtonDown) : kWmLButtonUp; break;
          case SDL_BUTTON_RIGHT: msg = down ? (dbl ? kWmRButtonDblClk : kWmRButtonDown) : kWmRButtonUp; break;
          case SDL_BUTTON_MIDDLE: msg = down ? kWmMButtonDown : kWmMButtonUp; break;
          default: return;
        }
        Hwnd h = HwndOf(e.button.windowID);
        int sx, sy;
        ToScreen(h, e.button.x, e.button.y, &sx, &sy);
        InputMouse(h, msg, sx, sy, 0);
        break;
      }
      case SDL_MOUSEWHEEL: {
        Hwnd h = HwndOf(e.wheel.windowID);
        int sx, sy;
        ToScreen(h, e.wheel.mouseX, e.wheel.mouseY, &sx, &sy);
        // A flipped wheel reports the opposite sign, so it is turned back first. A y of -2 in
        // normal direction gives -2 * 120 = -240.
        int dy = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        InputMouse(h, kWmMouseWheel, sx, sy, dy * kWheelDelta);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        int vk = VirtualKey(e.key.keysym.sym);
        // The key message goes out before the character made from it, the order a Win32 message
        // loop gives.
        if (vk) InputKey(vk, down, e.key.repeat != 0);
        if (!down) break;
        // Characters SDL's text input leaves out: the control characters the edit boxes use.
        SDL_Keycode k = e.key.keysym.sym;
        bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        if (k == SDLK_BACKSPACE) InputChar(8);
        else if (k == SDLK_TAB) InputChar(9);
        else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) InputChar(13);
        else if (k == SDLK_ESCAPE) InputChar(27);
        else if (ctrl && k >= SDLK_a && k <= SDLK_z) InputChar(static_cast<uint8_t>(1 + (k - SDLK_a)));
        break;
      }
      case SDL_TEXTINPUT: {
        if (SDL_GetModState() & KMOD_CTRL) break;  // already sent as a control character
        std::string bytes;
        Utf8ToCp1257(e.text.text, static_cast<int>(std::strlen(e.text.text)), &bytes);
        for (char c : bytes) {
          // Control characters already came from the key-down branch, so letting them through here
          // would send them twice.
          if (static_cast<uint8_t>(c) >= 0x20) InputChar(static_cast<uint8_t>(c));
        }
        break;
      }
      case SDL_WINDOWEVENT: {
        Hwnd h = HwndOf(e.window.windowID);
        // Windows without an entry in byId, such as those waiting in dying, must not report focus,
        // moves or closing any more.
        if (!h) break;
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_GAINED: InputFocus(h, 0); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: InputFocus(0, h); break;
          case SDL_WINDOWEVENT_MOVED: InputMoved(h, e.window.data1 / scale, e.window.data2 / scale); break;
          case SDL_WINDOWEVENT_EXPOSED: InputExposed(h); break;
          // A resize makes SDL's window surface invalid, so the picture has to be presented again
          // just as after an exposure.
          case SDL_WINDOWEVENT_SIZE_CHANGED: InputExposed(h); break;
          case SDL_WINDOWEVENT_CLOSE: InputClose(h); break;
          default: break;
        }
        break;
      }
      case SDL_QUIT:
        InputQuitRequest();
        break;
      case SDL_DROPBEGIN:
        // A drop arrives as begin, one event per file, and complete; the paths are collected in
        // between so that the window gets them as one drop.
        dropped.clear();
        break;
      case SDL_DROPFILE:
        if (e.drop.file) {
          dropped.emplace_back(e.drop.file);
          SDL_free(e.drop.file);
        }
        break;
      case SDL_DROPCOMPLETE: {
        Uint32 id = e.drop.windowID;
        // An id of 0, as DropTrigger sends it, stands for the window that has the keyboard focus
        // at this moment.
        if (!id && SDL_GetKeyboardFocus()) id = SDL_GetWindowID(SDL_GetKeyboardFocus());
        Hwnd h = HwndOf(id);
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        InputDrop(h, dropped, x / scale, y / scale);
        dropped.clear();
        break;
      }
      default:
        break;
    }
  }

  void EndMove() {
    moving = 0;
    // The move switched the capture on by itself, so it is switched off only when no window of the
    // program holds the capture.
    if (!GetCapture()) SDL_CaptureMouse(SDL_FALSE);
  }

  Uint32 wakeEvent = 0;
  DropTrigger dropTrigger;
  int scale = 1;
  // Kept between calls so that repeated painting can reuse its memory.
  std::vector<uint32_t> scaled;  // a presented rectangle at the screen's size
  std::map<Uint32, Hwnd> byId;
  SDL_Cursor* cursors[7] = {};
  Hwnd moving = 0;
  // Pointer position minus window origin, in program pixels; only meaningful while moving is not
  // 0.
  Point grab;
  std::vector<std::string> dropped;
  std::vector<SDL_Window*> dying;  // hidden, destroyed once no mouse button is held
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace zolu::gui_internal
