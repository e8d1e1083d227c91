// Native popup windows addressed by handle, one message queue for the user-interface
// thread with the Win32 message numbers (messages.h), timers, paint, mouse capture,
// keyboard focus, rounded window shapes, cursors, the clipboard and dropped files.
//
// The thread that calls InitGui is the user-interface thread; windows are created, moved,
// painted and destroyed only there. PostMessage, PostQuitMessage and RunOnUiThread may be
// called from any thread. Every skinned window paints into its own off-screen bitmap and
// copies it to the screen in kWmPaint through BeginPaint/EndPaint; nothing else draws on
// the screen except through GetWindowDc.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gui/messages.h"

namespace zolu {

using Hwnd = uintptr_t;  // 0 = no window

enum class GuiBackend {
  Sdl,       // real windows (SDL2 video; X11 or Wayland)
  Headless,  // in-memory windows; input injected through platform/gui/headless.h
};

// 0, or -1 when the backend cannot start (no display for Sdl). A second call without
// ShutdownGui is refused with -2.
int InitGui(GuiBackend backend);
// Destroys every remaining window (their handlers get kWmDestroy, so they must still
// exist), fails pending RunOnUiThread calls, stops the backend.
void ShutdownGui();
bool GuiStarted();

// HiDPI: every window's bitmap is shown `factor` times larger (nearest neighbour) and the
// pointer positions are divided by it, so layout and skin keep their own pixels. Set
// before InitGui (1 to 8; 1 by default); the headless backend ignores it.
void SetGuiScale(int factor);
int GuiScale();
// The factor a desktop asks for: GDK_SCALE, else QT_SCALE_FACTOR (rounded), else
// Xft.dpi / 96 when Xft.dpi is 192 or more; 1 otherwise. Texts may be null, xftDpi 0.
int ChooseGuiScale(const char* gdkScale, const char* qtScaleFactor, int xftDpi);
// The same from the environment and the X server's resources.
int DesktopGuiScale();

// What the desktop's request to quit does (SDL's quit event: SIGTERM or SIGINT that nobody
// else handles, the session ending). Runs on the user-interface thread; by default the
// message loop ends (PostQuitMessage(0)). Null restores the default.
void SetQuitRequestHandler(std::function<void()> handler);
GuiBackend CurrentGuiBackend();
bool IsUiThread();

// Receives every message of the windows created with it (also the ones sent during
// creation: kWmNcCreate, kWmCreate, kWmSize). Returns the message result.
class WindowHandler {
 public:
  virtual ~WindowHandler() = default;
  virtual intptr_t HandleMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

struct WindowSpec {
  const char* title = "";
  int x = 0, y = 0;             // screen position of the client area (popups have no frame)
  int width = 100, height = 100;
  Hwnd owner = 0;               // owned windows are destroyed with their owner
  uint32_t style = kWsPopup;    // kWsVisible shows it at once
  uint32_t exStyle = 0;         // kWsExTopmost, kWsExToolWindow
  bool resizable = false;       // informs the window manager only; resizing is the program's
};

// The new window's handle, or 0 when the native window could not be made.
Hwnd CreateGuiWindow(const WindowSpec& spec, WindowHandler* handler);
// Sends kWmDestroy (owned windows first), drops its timers, queued messages, capture and focus.
int DestroyWindow(Hwnd hwnd);
bool IsWindow(Hwnd hwnd);
WindowHandler* GetWindowHandler(Hwnd hwnd);
Hwnd GetOwner(Hwnd hwnd);

int ShowWindow(Hwnd hwnd, int showCommand);  // returns 1 when it was visible before
bool IsWindowVisible(Hwnd hwnd);
bool IsWindowMinimized(Hwnd hwnd);
int SetWindowText(Hwnd hwnd, const char* title);
// The picture task bars and window switchers show for the window (_NET_WM_ICON on X11).
int SetWindowIcon(Hwnd hwnd, const Bitmap& icon);
// Client rectangle (0, 0, width, height) and the window's place on the screen.
int GetClientRect(Hwnd hwnd, Rect* out);
int GetWindowRect(Hwnd hwnd, Rect* out);
Point ClientToScreen(Hwnd hwnd, Point p);
Point ScreenToClient(Hwnd hwnd, Point p);

constexpr unsigned kSwpNoSize = 0x1;
constexpr unsigned kSwpNoMove = 0x2;
constexpr unsigned kSwpNoZOrder = 0x4;
constexpr unsigned kSwpNoActivate = 0x10;
constexpr unsigned kSwpShowWindow = 0x40;
constexpr unsigned kSwpHideWindow = 0x80;
// Moves and/or resizes; sends kWmMove / kWmSize when they changed.
int SetWindowPos(Hwnd hwnd, int x, int y, int width, int height, unsigned flags);
int MoveWindow(Hwnd hwnd, int x, int y, int width, int height);
int SetWindowTopmost(Hwnd hwnd, bool topmost);

// The window's visible shape: the Win32 rounded-rectangle region (0, 0, right, bottom) with
// a corner ellipse of ellipseWidth x ellipseHeight; the program passes (width + 1,
// height + 1). A zero ellipse gives the plain rectangle.
int SetWindowRoundShape(Hwnd hwnd, int right, int bottom, int ellipseWidth, int ellipseHeight);
// Whether pixel (x, y) lies inside such a region (the rule both backends use).
bool RoundRectRegionContains(int right, int bottom, int ellipseWidth, int ellipseHeight, int x, int y);

int EnableWindow(Hwnd hwnd, bool enable);  // disabled windows get no mouse or key input
bool IsWindowEnabled(Hwnd hwnd);

// Keyboard focus. SetFocus sends kWmKillFocus to the old and kWmSetFocus to the new window
// at once and returns the old one. SetForegroundWindow also raises the window.
Hwnd SetFocus(Hwnd hwnd);
Hwnd GetFocus();
int SetForegroundWindow(Hwnd hwnd);
int FlashWindow(Hwnd hwnd);  // asks for the user's attention (task bar / urgency hint)

// Mouse capture: while set, all mouse messages go to that window in its client coordinates,
// also when the pointer is outside it. Changing it sends kWmCaptureChanged to the old one.
Hwnd SetCapture(Hwnd hwnd);
int ReleaseCapture();
Hwnd GetCapture();
// What a press on a native caption does: the window follows the pointer until the left
// button is released.
int BeginWindowMove(Hwnd hwnd);

// Painting. InvalidateRect(hwnd, nullptr) invalidates the whole client area; invalid parts
// are merged and delivered as one kWmPaint when the queue is otherwise empty.
int InvalidateRect(Hwnd hwnd, const Rect* rect);
int UpdateWindow(Hwnd hwnd);  // sends a pending kWmPaint at once
struct PaintStruct {
  Dc* dc = nullptr;  // draws on the window's screen surface
  Rect paint;        // the invalid rectangle being painted
};
Dc* BeginPaint(Hwnd hwnd, PaintStruct* ps);
void EndPaint(Hwnd hwnd, const PaintStruct* ps);  // shows what was drawn
// A DC on the screen surface outside kWmPaint; ReleaseWindowDc shows what was drawn.
Dc* GetWindowDc(Hwnd hwnd);
void ReleaseWindowDc(Hwnd hwnd);

// Messages.
struct Msg {
  Hwnd hwnd = 0;  // 0 for thread messages (kWmQuit, thread timers, marshalled calls)
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  uint32_t time = 0;  // TickMs() when queued
  Point pt;           // pointer position on the screen when queued
};
// Any thread. 0, or -1 for an hwnd that is not a window (0 is a thread message) or when the
// gui is not running.
int PostMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam);
void PostQuitMessage(int exitCode);
// On the user-interface thread calls the handler directly; from another thread the call
// is marshalled and the caller waits for its result (-1 when the gui stops first).
intptr_t SendMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Waits for the next message: 1, 0 for kWmQuit (taking it consumes the quit, so a nested
// modal loop that sees 0 should PostQuitMessage again for the outer loop), -1 when the gui is
// not running or when called from another thread. Posted messages come first, then the
// quit, then paints, then timers; native events are read while waiting.
int GetMessage(Msg* out);
constexpr unsigned kPmNoRemove = 0;
constexpr unsigned kPmRemove = 1;
// As GetMessage without waiting: true when a message was there.
bool PeekMessage(Msg* out, unsigned removeFlags);
// Kept for the shape of the loops; characters are produced by the backends already.
int TranslateMessage(const Msg* msg);
// Calls the window's handler (or the TimerProc of a timer message, or a marshalled call).
// Messages for windows destroyed meanwhile are dropped (result 0), and so are other thread
// messages (hwnd 0): the loop that posted them looks at them itself.
intptr_t DispatchMessage(const Msg* msg);
// What Win32's default procedure does with the few messages where that matters:
// kWmClose destroys the window, kWmQueryEndSession answers 1, the rest answer 0.
intptr_t DefWindowProc(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Runs fn on the user-interface thread and returns its result. Called there, it runs at
// once; from another thread the caller blocks until the user-interface thread has run it
// from its message loop (also from a nested modal loop). -1 when the gui stops first.
// This is how a message box raised on an engine thread is shown.
int RunOnUiThread(const std::function<int()>& fn);
// Queues fn to run on the user-interface thread from its message loop and returns at once:
// 0, or -1 when the gui is not running. A call still queued when the gui stops is dropped.
// This is how the desktop services' threads hand their events over.
int PostToUiThread(std::function<void()> fn);

// Timers. A due timer produces kWmTimer (lparam = proc) when the queue is empty; it is
// measured with TickMs(), so a replaced tick source drives it. Returns the timer id (for
// hwnd 0 a new one), 0 on failure. Setting an existing id restarts it with the new period.
using TimerProc = void (*)(Hwnd hwnd, uint32_t message, uintptr_t id, uint32_t time);
uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t periodMs, TimerProc proc);
int KillTimer(Hwnd hwnd, uintptr_t id);

// Input state.
int16_t GetKeyState(int virtualKey);  // negative while the key is down
Point GetCursorPos();                 // screen coordinates
Rect GetWorkArea();                   // usable part of the primary screen

enum class CursorShape { Arrow, IBeam, SizeWE, SizeNS, SizeNWSE, Hand, Wait };
void SetCursorShape(CursorShape shape);
CursorShape GetCursorShape();

// Clipboard text: the program's 1257 bytes, converted to and from UTF-8 at the system's
// clipboard. Set returns 0 or -1; Get returns the length (0 when empty) or -1.
int SetClipboardText(const char* text, int length);
int GetClipboardText(std::string* out);

// Dropped files: a window that accepts them gets kWmDropFiles with a DropHandle in wparam.
using DropHandle = uintptr_t;
int DragAcceptFiles(Hwnd hwnd, bool accept);
// index -1: the number of files; otherwise copies the path (NUL-terminated, cut to size - 1)
// and returns its full length, -1 for a bad index or handle.
int DragQueryFile(DropHandle drop, int index, char* buffer, int size);
Point DragQueryPoint(DropHandle drop);  // client coordinates of the drop
void DragFinish(DropHandle drop);       // frees the handle

}  // namespace zolu
