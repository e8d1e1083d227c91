// The backend-independent half of the window layer: window table, message queue,
// marshalled calls, timers, paint bookkeeping, focus, capture and input routing.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/gfx/cp1257.h"
#include "platform/gfx/draw.h"
#include "platform/gui/backend.h"
#include "platform/gui/gui.h"
#include "platform/gui/x11_desktop.h"

namespace zolu {
namespace gui_internal {
namespace {

// A call marshalled to the user-interface thread (RunOnUiThread).
struct MarshalledCall {
  // The caller of RunOnUiThread owns both this struct and the function it points to. They stay
  // valid because that caller blocks until done is set.
  const std::function<int()>* fn = nullptr;
  int result = -1;
  bool done = false;
  std::mutex m;
  std::condition_variable cv;
};
// These two message numbers carry a pointer in wparam, so DispatchMessage and FreeQueuedMessage
// must agree on who releases it. A run call points at memory of the waiting thread and is only
// completed; a posted call points at a heap object that must be deleted.
constexpr uint32_t kWmRunCall = 0xBFFF;  // private: wparam is a MarshalledCall*
constexpr uint32_t kWmPostedCall = 0xBFFE;  // private: wparam is a std::function<void()>*

// Allocated by InputDrop and handed to the window as the wparam of kWmDropFiles. From then on the
// receiver owns it and ends it with DragFinish; if the message never reaches a window, the queue
// code deletes it.
struct DropRecord {
  std::vector<std::string> paths;
  Point pt;
};

// A timer is identified by the pair of hwnd and id, so two windows can use the same id. The due
// field is a 32-bit tick count that may wrap, which is why it is compared through Due and not with
// a plain less-than.
struct Timer {
  Hwnd hwnd;
  uintptr_t id;
  uint32_t period;
  uint32_t due;
  TimerProc proc;
};

struct State {
  std::unique_ptr<Backend> backend;
  GuiBackend kind = GuiBackend::Headless;
  std::thread::id uiThread;
  // Queue and the set of live handles: shared with posting threads (under g_queueMutex).
  std::deque<Msg> queue;
  // Mirrors the keys of the windows map, so that PostMessage and IsWindow can test a handle from
  // another thread without touching the map, which has no lock.
  std::set<Hwnd> live;
  // Kept as a flag beside the queue rather than as a queued message, so quitting waits until the
  // messages already posted have been taken. Posting it twice still yields one kWmQuit, with the
  // later exit code.
  bool quitPending = false;
  int quitCode = 0;
  // User-interface thread only.
  std::map<Hwnd, std::unique_ptr<WindowRecord>> windows;
  std::vector<Hwnd> zOrder;  // front first
  std::vector<Timer> timers;
  uintptr_t nextThreadTimer = 0x7000;
  Hwnd focus = 0, capture = 0;
  std::atomic<int> pointerX{0}, pointerY{0};  // read by posting threads
  bool keyDown[256] = {};
  CursorShape cursor = CursorShape::Arrow;
  bool cursorChosen = false;  // set by SetCursorShape while a mouse move is handled
};

// Outlives every State, so that a thread posting while the gui shuts down finds the gui
// stopped instead of a freed lock.
std::mutex g_queueMutex;
// Changed to false only under g_queueMutex. A thread that holds the lock and reads true can
// therefore use g_state and its backend until it unlocks.
std::atomic<bool> g_started{false};
std::atomic<std::thread::id> g_uiThread{};
// Each window takes the current value and advances it by 0x10: 0x10010, then 0x10020. Handles of
// destroyed windows are not handed out again, so a stale handle does not come to mean a newer
// window.
std::atomic<uintptr_t> g_nextHwnd{0x10010};
State* g_state = nullptr;
std::atomic<int> g_scale{1};
std::mutex g_quitMutex;
std::function<void()> g_quitHandler;

State& S() { return *g_state; }

bool OnUi() { return std::this_thread::get_id() == g_uiThread.load(); }

// Wake is called with the lock still held, as in PostMessage, so the backend cannot be torn down
// between adding the message and waking the loop.
void Enqueue(const Msg& msg) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  S().queue.push_back(msg);
  S().backend->Wake();
}

// Stamps the message with the tick and pointer position at the time of creation, not of dispatch.
// The pointer is read from atomics because posting threads come through here too.
Msg MakeMsg(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  Msg msg;
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wparam = wparam;
  msg.lparam = lparam;
  msg.time = TickMs();
  msg.pt = g_state ? Point{g_state->pointerX.load(), g_state->pointerY.load()} : Point{};
  return msg;
}

// Calls the handler directly, past the queue, and gives 0 for an unknown window or one without a
// handler. The handler may destroy windows, so callers look their record up again after a Send
// before using it.
intptr_t Send(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  WindowRecord* w = FindWindowRecord(hwnd);
  if (!w || !w->handler) return 0;
  if (message != kWmMouseMove || S().capture) return w->handler->HandleMessage(hwnd, message, wparam, lparam);
  // As a window's class cursor does: a move that nobody gives a shape shows the arrow, so
  // the I-beam of a text view ends where the text view ends. A drag keeps its shape.
  S().cursorChosen = false;
  intptr_t r = w->handler->HandleMessage(hwnd, message, wparam, lparam);
  if (!S().cursorChosen && g_state && S().cursor != CursorShape::Arrow) {
    S().backend->CursorNative(CursorShape::Arrow);
    S().cursor = CursorShape::Arrow;
  }
  return r;
}

// The notification is sent while the lock is held. The waiting thread owns the struct and may
// destroy it as soon as it sees done, so notifying after the unlock could touch a dead condition
// variable.
void FinishCall(MarshalledCall* call, int result) {
  std::lock_guard<std::mutex> lock(call->m);
  call->result = result;
  call->done = true;
  call->cv.notify_all();
}

// Releases what a message carries when it will not be dispatched. A waiting RunOnUiThread caller
// is let go with -1 instead of blocking for good, and heap payloads are deleted. Other messages
// own nothing.
void FreeQueuedMessage(const Msg& msg) {
  if (msg.message == kWmRunCall) FinishCall(reinterpret_cast<MarshalledCall*>(msg.wparam), -1);
  if (msg.message == kWmPostedCall && msg.hwnd == 0) delete reinterpret_cast<std::function<void()>*>(msg.wparam);
  if (msg.message == kWmDropFiles) delete reinterpret_cast<DropRecord*>(msg.wparam);
}

// The signed difference keeps working when the tick count wraps. With due at 0xFFFFFFF0 and now at
// 5, now - due is 21, so the timer is due, although 5 is the smaller number. It holds while the
// two are less than 2^31 ms apart.
bool Due(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// Takes posted messages in the order they came and reports a pending quit only once the queue is
// empty. Without remove, the same message or quit is found again by the next call.
bool TakePosted(Msg* out, bool remove) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (!S().queue.empty()) {
    *out = S().queue.front();
    if (remove) S().queue.pop_front();
    return true;
  }
  if (S().quitPending) {
    *out = MakeMsg(0, kWmQuit, static_cast<uintptr_t>(S().quitCode), 0);
    if (remove) S().quitPending = false;
    return true;
  }
  return false;
}

// Paint messages are not queued but made on demand from the invalid rectangle, so many
// InvalidateRect calls lead to one kWmPaint. The frontmost window that needs painting comes first.
bool TakePaint(Msg* out, bool remove) {
  for (Hwnd h : S().zOrder) {
    WindowRecord* w = FindWindowRecord(h);
    // A hidden window keeps its invalid rectangle and is painted once it becomes visible.
    if (!w || !w->hasInvalid || !w->visible) continue;
    *out = MakeMsg(h, kWmPaint, 0, 0);
    if (remove) {
      // Moving the area to painting before the handler runs lets an InvalidateRect made during the
      // paint start a new invalid area, which leads to another kWmPaint instead of being lost.
      w->painting = w->invalid;
      w->hasInvalid = false;
    }
    return true;
  }
  return false;
}

bool TakeTimer(Msg* out, bool remove) {
  uint32_t now = TickMs();
  for (Timer& t : S().timers) {
    if (!Due(now, t.due)) continue;
    *out = MakeMsg(t.hwnd, kWmTimer, t.id, reinterpret_cast<intptr_t>(t.proc));
    // Counts from now, not from the old due time, so a late timer does not fire in a burst to
    // catch up. With period 100 and due 1000, a timer taken at 1350 is next due at 1450.
    if (remove) t.due = now + t.period;
    return true;
  }
  return false;
}

// The order sets the priority: posted messages, then quit, then paint, then timers. Each later
// source is asked only when the earlier ones have nothing, so a busy queue holds back painting and
// timers.
bool Take(Msg* out, bool remove) {
  return TakePosted(out, remove) || TakePaint(out, remove) || TakeTimer(out, remove);
}

int WaitBudget() {
  // Bounded so that a replaced tick source or a missed wake-up never stalls the loop. Real
  // windows wait longer: SDL's wait is woken by every event and every PostMessage, and a
  // phone at rest should not wake twenty times a second for nothing.
  int budget = S().kind == GuiBackend::Sdl ? 1000 : 50;
  uint32_t now = TickMs();
  for (const Timer& t : S().timers) {
    // Negative for a timer already overdue; the clamp below turns that into 0, so the loop polls
    // without sleeping. With a budget of 50 and timers due in 30 and 80 ms, the result is 30.
    int left = static_cast<int32_t>(t.due - now);
    budget = std::max(0, std::min(budget, left));
  }
  return budget;
}

// The new focus is stored before either message is sent, so a handler that asks GetFocus sees the
// final state. An unchanged focus sends nothing, which also keeps a repeated report of the same
// focus from notifying twice.
void DeliverFocus(Hwnd gained) {
  Hwnd old = S().focus;
  if (old == gained) return;
  S().focus = gained;
  if (old && FindWindowRecord(old)) Send(old, kWmKillFocus, gained, 0);
  if (gained && FindWindowRecord(gained)) Send(gained, kWmSetFocus, old, 0);
}

// Carries the old pixels over to the top left corner, so the window keeps its picture until it is
// repainted. The copy has to come before the move, because surfaceDc still draws from the old
// bitmap at that point.
void ResizeSurface(WindowRecord& w) {
  if (w.surface.width() == w.width && w.surface.height() == w.height) return;
  Bitmap fresh(std::max(0, w.width), std::max(0, w.height));
  Dc to(&fresh);
  BitBlt(to, 0, 0, w.width, w.height, w.surfaceDc, 0, 0, kSrcCopy);
  w.surface = std::move(fresh);
  w.surfaceDc.SelectBitmap(&w.surface);
}

// Any Send or nested destroy here may run a handler that destroys this same window, so the record
// is looked up again after each one. A window that is already gone ends the work quietly.
void DestroyRecord(Hwnd hwnd) {
  WindowRecord* w = FindWindowRecord(hwnd);
  if (!w) return;
  // Owned windows go first, as with Win32.
  std::vector<Hwnd> owned;
  // The owned handles are collected first because DestroyRecord erases from this map, which would
  // break an iteration in progress.
  for (auto& [h, rec] : S().windows) {
    if (rec->owner == hwnd) owned.push_back(h);
  }
  for (Hwnd h : owned) DestroyRecord(h);
  w = FindWindowRecord(hwnd);
  if (!w) return;
  Send(hwnd, kWmDestroy, 0, 0);
  w = FindWindowRecord(hwnd);
  if (!w) return;
  if (S().capture == hwnd) {
    S().capture = 0;
    S().backend->CaptureNative(false);
  }
  if (S().focus == hwnd) S().focus = 0;
  S().timers.erase(std::remove_if(S().timers.begin(), S().timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   S().timers.end());
  std::deque<Msg> dropped;
  {
    // The handle leaves the live set and its messages leave the queue under one lock. Otherwise
    // another thread could post to the window after its messages were cleared out, and leave a
    // message for a dead handle.
    std::lock_guard<std::mutex> lock(g_queueMutex);
    S().live.erase(hwnd);
    auto it = std::stable_partition(S().queue.begin(), S().queue.end(), [&](const Msg& m) { return m.hwnd != hwnd; });
    dropped.assign(it, S().queue.end());
    S().queue.erase(it, S().queue.end());
  }
  for (const Msg& m : dropped) FreeQueuedMessage(m);
  S().backend->DestroyNative(*w);
  S().zOrder.erase(std::remove(S().zOrder.begin(), S().zOrder.end(), hwnd), S().zOrder.end());
  S().windows.erase(hwnd);
}

}  // namespace

WindowRecord* FindWindowRecord(Hwnd hwnd) {
  if (!g_state) return nullptr;
  auto it = S().windows.find(hwnd);
  return it == S().windows.end() ? nullptr : it->second.get();
}

// Returns a copy, so the caller can walk the list while windows are raised or destroyed.
std::vector<Hwnd> WindowsTopFirst() { return g_state ? S().zOrder : std::vector<Hwnd>{}; }

// Moves the window to the front of its own group. With the order T, A, B, where only T is topmost,
// raising B gives T, B, A, while raising a topmost window puts it at the very front.
void RaiseInOrder(Hwnd hwnd) {
  auto& z = S().zOrder;
  z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
  // Topmost windows stay in front of the others.
  auto pos = z.begin();
  WindowRecord* w = FindWindowRecord(hwnd);
  if (!w || !w->topmost) {
    while (pos != z.end() && FindWindowRecord(*pos) && FindWindowRecord(*pos)->topmost) ++pos;
  }
  z.insert(pos, hwnd);
}

uint32_t MouseKeyState() {
  uint32_t k = 0;
  if (S().keyDown[0x01]) k |= kMkLButton;
  if (S().keyDown[0x02]) k |= kMkRButton;
  if (S().keyDown[0x04]) k |= kMkMButton;
  if (S().keyDown[kVkShift]) k |= kMkShift;
  if (S().keyDown[kVkControl]) k |= kMkControl;
  return k;
}

void SetPointer(int screenX, int screenY) {
  S().pointerX.store(screenX);
  S().pointerY.store(screenY);
}

Hwnd InputMouse(Hwnd under, uint32_t message, int screenX, int screenY, int wheelDelta) {
  // Stored first, because MakeMsg below copies the pointer position into the message.
  SetPointer(screenX, screenY);
  // The mouse-button virtual keys (1 left, 2 right, 4 middle) double as the button state.
  switch (message) {
    case kWmLButtonDown: case kWmLButtonDblClk: S().keyDown[0x01] = true; break;
    case kWmLButtonUp: S().keyDown[0x01] = false; break;
    case kWmRButtonDown: case kWmRButtonDblClk: S().keyDown[0x02] = true; break;
    case kWmRButtonUp: S().keyDown[0x02] = false; break;
    case kWmMButtonDown: S().keyDown[0x04] = true; break;
    case kWmMButtonUp: S().keyDown[0x04] = false; break;
    default: break;
  }
  // A captured window receives the mouse wherever it is, so the client coordinates below can be
  // negative or lie beyond its size. The button state was already updated above, even if no window
  // takes the event.
  Hwnd target = S().capture ? S().capture : under;
  WindowRecord* w = FindWindowRecord(target);
  if (!w || !w->visible) return 0;
  // A disabled window (the owner of a modal dialog) takes no input.
  if (!w->enabled) return 0;
  int cx = screenX - w->x, cy = screenY - w->y;
  uintptr_t wparam = MouseKeyState();
  // The wheel distance goes into bits 16 to 31 as a 16-bit two's complement value, above the key
  // flags. A delta of -120 becomes 0xFF88, which adds 0xFF880000.
  if (message == kWmMouseWheel) wparam |= static_cast<uintptr_t>(static_cast<uint16_t>(wheelDelta)) << 16;
  Enqueue(MakeMsg(target, message, wparam, MakeLParam(cx, cy)));
  return target;
}

// The key table is updated before the target is checked, so GetKeyState stays right even when no
// enabled window has the focus. The message goes to the focus window, not to the one under the
// pointer.
Hwnd InputKey(int virtualKey, bool down, bool repeat) {
  int vk = virtualKey & 0xFF;
  bool wasDown = S().keyDown[vk];
  S().keyDown[vk] = down;
  Hwnd target = S().focus;
  WindowRecord* w = FindWindowRecord(target);
  if (!w || !w->enabled) return 0;
  intptr_t lparam = 1;
  // Bit 30 says the key was already down, taken from the backend's repeat flag or from the table.
  // A first press gives lparam 1, a held key 0x40000001, and a release 0xC0000001.
  if (down && (repeat || wasDown)) lparam |= 0x40000000;
  if (!down) lparam |= static_cast<intptr_t>(0xC0000000u);
  Enqueue(MakeMsg(target, down ? kWmKeyDown : kWmKeyUp, static_cast<uintptr_t>(vk), lparam));
  return target;
}

Hwnd InputChar(uint8_t character) {
  Hwnd target = S().focus;
  WindowRecord* w = FindWindowRecord(target);
  if (!w || !w->enabled) return 0;
  Enqueue(MakeMsg(target, kWmChar, character, 1));
  return target;
}

// A loss is acted on only if that window still has the focus. When the gain of the new window is
// reported before the loss of the old one, the late loss does not clear the new focus.
void InputFocus(Hwnd gained, Hwnd lost) {
  if (gained) {
    if (FindWindowRecord(gained)) DeliverFocus(gained);
  } else if (lost && S().focus == lost) {
    DeliverFocus(0);
  }
}

void InputMoved(Hwnd hwnd, int x, int y) {
  WindowRecord* w = FindWindowRecord(hwnd);
  // An unchanged position stops here, so a backend report that merely echoes SetWindowPos does not
  // send a second kWmMove.
  if (!w || (w->x == x && w->y == y)) return;
  w->x = x;
  w->y = y;
  Send(hwnd, kWmMove, 0, MakeLParam(x, y));
}

void InputQuitRequest() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(g_quitMutex);
    // Copied out so that the handler runs without the lock and may itself call
    // SetQuitRequestHandler without a deadlock.
    handler = g_quitHandler;
  }
  if (handler) handler();
  else PostQuitMessage(0);
}

void InputClose(Hwnd hwnd) {
  if (FindWindowRecord(hwnd)) Enqueue(MakeMsg(hwnd, kWmClose, 0, 0));
}

// Returns -1 if the window is unknown, has not asked for files, or the list is empty. On success
// the record belongs to the message.
int InputDrop(Hwnd hwnd, const std::vector<std::string>& paths, int x, int y) {
  WindowRecord* w = FindWindowRecord(hwnd);
  if (!w || !w->acceptsFiles || paths.empty()) return -1;
  auto* rec = new DropRecord{paths, Point{x, y}};
  Enqueue(MakeMsg(hwnd, kWmDropFiles, reinterpret_cast<uintptr_t>(rec), 0));
  return 0;
}

void InputExposed(Hwnd hwnd) {
  WindowRecord* w = FindWindowRecord(hwnd);
  if (w && w->visible) S().backend->PresentNative(*w, Rect{0, 0, w->width, w->height});
}

}  // namespace gui_internal

using namespace gui_internal;

// Has no effect once the gui runs. Values outside the range are pulled in: 0 becomes 1 and 12
// becomes 8.
void SetGuiScale(int factor) {
  if (!g_started.load()) g_scale.store(std::clamp(factor, 1, 8));
}

int GuiScale() { return g_scale.load(); }

// Tries the three sources in turn and takes the first that gives at least 1. Text that is not
// wholly a number counts as 0, so "2x" is passed over. Fractions round to the nearest whole
// factor: "1.5" gives 2 and "1.25" gives 1.
int ChooseGuiScale(const char* gdkScale, const char* qtScaleFactor, int xftDpi) {
  auto number = [](const char* text) -> double {
    if (!text || !*text) return 0;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    return end && *end == '\0' ? v : 0;
  };
  double v = number(gdkScale);
  if (v < 1) v = number(qtScaleFactor);
  // A whole-number division, so 192 gives 2 and 240 also gives 2. Below 192 the dpi is ignored and
  // the scale stays 1.
  if (v < 1 && xftDpi >= 192) v = xftDpi / 96;
  if (v < 1) return 1;
  return std::clamp(static_cast<int>(v + 0.5), 1, 8);
}

int DesktopGuiScale() {
  const char* gdk = std::getenv("GDK_SCALE");
  const char* qt = std::getenv("QT_SCALE_FACTOR");
  int fromEnv = ChooseGuiScale(gdk, qt, 0);
  // A variable that is set wins even when it yields 1, so GDK_SCALE=1 keeps the desktop's dpi from
  // enlarging the windows.
  if (fromEnv > 1 || (gdk && *gdk) || (qt && *qt)) return fromEnv;
  return ChooseGuiScale(nullptr, nullptr, X11XftDpi());
}

void SetQuitRequestHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(g_quitMutex);
  g_quitHandler = std::move(handler);
}

// The calling thread becomes the user-interface thread. Returns -2 if the gui already runs and -1
// if the backend is missing or fails to start; after -1 the state is undone and InitGui can be
// called again. g_started is set last, once everything other threads rely on is in place.
int InitGui(GuiBackend backend) {
  if (g_started.load()) return -2;
  auto* st = new State();
  st->kind = backend;
  st->uiThread = std::this_thread::get_id();
  st->backend = backend == GuiBackend::Sdl ? MakeSdlBackend() : MakeHeadlessBackend();
  g_state = st;
  if (!st->backend || st->backend->Start() != 0) {
    g_state = nullptr;
    delete st;
    return -1;
  }
  g_uiThread.store(st->uiThread);
  g_started.store(true);
  return 0;
}

// Windows go first, while handlers can still use the gui. Then the started flag and the queue are
// taken down under one lock, so no message can slip in after the queue was emptied, and only after
// that are the backend and the state released.
void ShutdownGui() {
  if (!g_started.load() || !OnUi()) return;
  while (!S().windows.empty()) DestroyRecord(S().windows.begin()->first);
  std::deque<Msg> rest;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_started.store(false);
    rest.swap(S().queue);
  }
  // Done outside the lock, because destroying a posted function can run code of its captured
  // objects, and that code may call PostMessage, which takes the same lock.
  for (const Msg& m : rest) FreeQueuedMessage(m);
  S().backend->Stop();
  g_uiThread.store(std::thread::id{});
  delete g_state;
  g_state = nullptr;
}

bool GuiStarted() { return g_started.load(); }
GuiBackend CurrentGuiBackend() { return g_state ? S().kind : GuiBackend::Headless; }
bool IsUiThread() { return g_started.load() && OnUi(); }

// The window is created natively, recorded and put in the live set before the first message, so
// its handler can already use the handle. The result is 0 if native creation fails or if a handler
// destroys the window on the way.
Hwnd CreateGuiWindow(const WindowSpec& spec, WindowHandler* handler) {
  if (!IsUiThread()) return 0;
  auto rec = std::make_unique<WindowRecord>();
  Hwnd hwnd = g_nextHwnd.fetch_add(0x10);
  rec->hwnd = hwnd;
  rec->handler = handler;
  // An owner that does not exist is dropped rather than refused, and the window stands on its own.
  rec->owner = FindWindowRecord(spec.owner) ? spec.owner : 0;
  rec->title = spec.title ? spec.title : "";
  rec->x = spec.x;
  rec->y = spec.y;
  rec->width = std::max(1, spec.width);
  rec->height = std::max(1, spec.height);
  rec->style = spec.style;
  rec->exStyle = spec.exStyle;
  rec->resizable = spec.resizable;
  rec->topmost = (spec.exStyle & kWsExTopmost) != 0;
  rec->surface.Create(rec->width, rec->height);
  rec->surfaceDc.SelectBitmap(&rec->surface);
  if (S().backend->CreateNative(*rec) != 0) return 0;
  WindowRecord* w = rec.get();
  S().windows[hwnd] = std::move(rec);
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    S().live.insert(hwnd);
  }
  RaiseInOrder(hwnd);
  Send(hwnd, kWmNcCreate, 0, reinterpret_cast<intptr_t>(handler));
  Send(hwnd, kWmCreate, 0, reinterpret_cast<intptr_t>(handler));
  if (!FindWindowRecord(hwnd)) return 0;
  Send(hwnd, kWmSize, 0, MakeLParam(w->width, w->height));
  Send(hwnd, kWmMove, 0, MakeLParam(w->x, w->y));
  if ((spec.style & kWsVisible) && FindWindowRecord(hwnd)) ShowWindow(hwnd, kSwShow);
  return FindWindowRecord(hwnd) ? hwnd : 0;
}

int DestroyWindow(Hwnd hwnd) {
  if (!IsUiThread() || !FindWindowRecord(hwnd)) return -1;
  DestroyRecord(hwnd);
  return 0;
}

// Can be called from any thread, since it reads the live set under the lock. For other threads the
// answer may be out of date as soon as it is returned.
bool IsWindow(Hwnd hwnd) {
  if (hwnd == 0) return false;
  std::lock_guard<std::mutex> lock(g_queueMutex);
  return g_started.load() && S().live.count(hwnd) != 0;
}

WindowHandler* GetWindowHandler(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w ? w->handler : nullptr;
}

Hwnd GetOwner(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w ? w->owner : 0;
}

// Returns 1 if the window was visible before the call and 0 otherwise, also for an unknown window.
// Hiding the window that holds the capture releases it, so the mouse does not stay bound to
// something unseen.
int ShowWindow(Hwnd hwnd, int cmd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return 0;
  int was = w->visible ? 1 : 0;
  if (cmd == kSwHide) {
    if (w->visible) {
      w->visible = false;
      S().backend->ShowNative(*w, false);
      if (S().capture == hwnd) ReleaseCapture();
    }
    return was;
  }
  if (cmd == kSwMinimize || cmd == kSwShowMinimized) {
    w->minimized = true;
    if (!w->visible) {
      w->visible = true;
      S().backend->ShowNative(*w, true);
    }
    S().backend->MinimizeNative(*w, true);
    return was;
  }
  if (w->minimized && (cmd == kSwRestore || cmd == kSwShowNormal || cmd == kSwShow)) {
    w->minimized = false;
    S().backend->MinimizeNative(*w, false);
  }
  if (!w->visible) {
    w->visible = true;
    S().backend->ShowNative(*w, true);
    RaiseInOrder(hwnd);
    InvalidateRect(hwnd, nullptr);
  }
  return was;
}

bool IsWindowVisible(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w && w->visible;
}

bool IsWindowMinimized(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w && w->minimized;
}

int SetWindowIcon(Hwnd hwnd, const Bitmap& icon) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w || icon.empty()) return -1;
  w->icon = icon;
  S().backend->IconNative(*w);
  return 0;
}

int SetWindowText(Hwnd hwnd, const char* title) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  w->title = title ? title : "";
  S().backend->TitleNative(*w);
  return 0;
}

int GetClientRect(Hwnd hwnd, Rect* out) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w || !out) return -1;
  *out = Rect{0, 0, w->width, w->height};
  return 0;
}

int GetWindowRect(Hwnd hwnd, Rect* out) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w || !out) return -1;
  *out = Rect{w->x, w->y, w->x + w->width, w->y + w->height};
  return 0;
}

Point ClientToScreen(Hwnd hwnd, Point p) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w ? Point{p.x + w->x, p.y + w->y} : p;
}

Point ScreenToClient(Hwnd hwnd, Point p) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w ? Point{p.x - w->x, p.y - w->y} : p;
}

// Size and surface are brought up to date before the backend is told and before any message goes
// out, so handlers see the new geometry. A width or height of 0 or less leaves the size as it was,
// and values that change nothing send no message.
int SetWindowPos(Hwnd hwnd, int x, int y, int width, int height, unsigned flags) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  bool moved = !(flags & kSwpNoMove) && (x != w->x || y != w->y);
  bool sized = !(flags & kSwpNoSize) && width > 0 && height > 0 && (width != w->width || height != w->height);
  if (moved) {
    w->x = x;
    w->y = y;
  }
  if (sized) {
    w->width = width;
    w->height = height;
    ResizeSurface(*w);
  }
  if (moved || sized) S().backend->PlaceNative(*w);
  if (sized && w->shaped) S().backend->ShapeNative(*w);
  if (moved) Send(hwnd, kWmMove, 0, MakeLParam(w->x, w->y));
  // A kWmMove handler may have destroyed the window, so the record is checked again, and the size
  // comes from the parameters rather than from w.
  if (sized && FindWindowRecord(hwnd)) Send(hwnd, kWmSize, 0, MakeLParam(width, height));
  if (FindWindowRecord(hwnd)) {
    if (flags & kSwpShowWindow) ShowWindow(hwnd, (flags & kSwpNoActivate) ? kSwShowNa : kSwShow);
    if (flags & kSwpHideWindow) ShowWindow(hwnd, kSwHide);
  }
  return 0;
}

int MoveWindow(Hwnd hwnd, int x, int y, int width, int height) {
  return SetWindowPos(hwnd, x, y, width, height, kSwpNoZOrder);
}

int SetWindowTopmost(Hwnd hwnd, bool topmost) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  w->topmost = topmost;
  S().backend->TopmostNative(*w);
  RaiseInOrder(hwnd);
  return 0;
}

bool RoundRectRegionContains(int right, int bottom, int ew, int eh, int x, int y) {
  // A Win32 round-rectangle region leaves out its right and bottom edge; callers pass
  // width + 1 and height + 1 for that reason.
  return RoundRectContains(0, 0, right - 1, bottom - 1, ew, eh, x, y);
}

int SetWindowRoundShape(Hwnd hwnd, int right, int bottom, int ew, int eh) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  w->shaped = true;
  w->shapeRight = right;
  w->shapeBottom = bottom;
  w->shapeEw = ew;
  w->shapeEh = eh;
  S().backend->ShapeNative(*w);
  return 0;
}

// Returns 1 if the window was disabled before, 0 if it was enabled and -1 if it does not exist.
// Disabling drops the capture, because InputMouse would otherwise send every mouse event to a
// window that refuses it.
int EnableWindow(Hwnd hwnd, bool enable) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  int wasDisabled = w->enabled ? 0 : 1;
  w->enabled = enable;
  if (!enable && S().capture == hwnd) ReleaseCapture();
  return wasDisabled;
}

bool IsWindowEnabled(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w && w->enabled;
}

Hwnd SetFocus(Hwnd hwnd) {
  if (!IsUiThread()) return 0;
  // Read before FocusNative, so the returned handle is the earlier focus even if the backend
  // reports the change back at once. Passing 0 takes the focus away without calling the backend.
  Hwnd old = S().focus;
  WindowRecord* w = FindWindowRecord(hwnd);
  if (hwnd && !w) return 0;
  if (w) S().backend->FocusNative(*w);
  DeliverFocus(hwnd);
  return old;
}

Hwnd GetFocus() { return IsUiThread() ? S().focus : 0; }

int SetForegroundWindow(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  RaiseInOrder(hwnd);
  SetFocus(hwnd);
  return 0;
}

int FlashWindow(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  ++w->flashCount;
  S().backend->FlashNative(*w);
  return 0;
}

// The new holder is stored before the old one hears kWmCaptureChanged, so GetCapture already gives
// the new window inside that handler. A result of 0 means either no earlier capture or a refused
// call.
Hwnd SetCapture(Hwnd hwnd) {
  if (!IsUiThread() || !FindWindowRecord(hwnd)) return 0;
  Hwnd old = S().capture;
  if (old == hwnd) return old;
  S().capture = hwnd;
  if (old && FindWindowRecord(old)) Send(old, kWmCaptureChanged, 0, static_cast<intptr_t>(hwnd));
  S().backend->CaptureNative(true);
  return old;
}

int ReleaseCapture() {
  if (!IsUiThread()) return -1;
  Hwnd old = S().capture;
  if (!old) return 0;
  S().capture = 0;
  S().backend->CaptureNative(false);
  if (FindWindowRecord(old)) Send(old, kWmCaptureChanged, 0, 0);
  return 0;
}

Hwnd GetCapture() { return IsUiThread() ? S().capture : 0; }

int BeginWindowMove(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  S().backend->BeginMoveNative(*w);
  return 0;
}

int InvalidateRect(Hwnd hwnd, const Rect* rect) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  Rect all{0, 0, w->width, w->height};
  // Clipped to the client area, so a rectangle wholly outside does nothing. Several areas merge
  // into one bounding rectangle: 0,0,10,10 and 90,90,100,100 together mark 0,0,100,100.
  Rect r = rect ? IntersectRects(*rect, all) : all;
  if (r.empty()) return 0;
  w->invalid = w->hasInvalid ? UnionRects(w->invalid, r) : r;
  w->hasInvalid = true;
  S().backend->Wake();
  return 0;
}

// Paints at once instead of waiting for the queue to run empty. It moves the invalid area just as
// TakePaint does, so the loop makes no second kWmPaint for it.
int UpdateWindow(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  if (!w->hasInvalid || !w->visible) return 0;
  w->painting = w->invalid;
  w->hasInvalid = false;
  Send(hwnd, kWmPaint, 0, 0);
  return 0;
}

Dc* BeginPaint(Hwnd hwnd, PaintStruct* ps) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w || !ps) return nullptr;
  if (w->hasInvalid) {  // painted outside the queue's own kWmPaint
    w->painting = w->painting.empty() ? w->invalid : UnionRects(w->painting, w->invalid);
    w->hasInvalid = false;
  }
  // With nothing marked, as when a handler paints on its own account, the whole client area counts
  // as the area to paint.
  if (w->painting.empty()) w->painting = Rect{0, 0, w->width, w->height};
  ps->dc = &w->surfaceDc;
  ps->paint = w->painting;
  return ps->dc;
}

// Drawing goes to the window's surface and reaches the screen only here. Clearing painting keeps
// the next BeginPaint from taking in the area just finished.
void EndPaint(Hwnd hwnd, const PaintStruct* ps) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return;
  Rect r = ps ? ps->paint : Rect{0, 0, w->width, w->height};
  w->painting = Rect{};
  if (w->visible) S().backend->PresentNative(*w, r);
}

Dc* GetWindowDc(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  return w ? &w->surfaceDc : nullptr;
}

// What was drawn through the Dc is not tracked, so the whole surface is presented.
void ReleaseWindowDc(Hwnd hwnd) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (w && w->visible) S().backend->PresentNative(*w, Rect{0, 0, w->width, w->height});
}

// Safe to call from another thread: the started flag, the live set and the queue are all used
// under one lock. Returns -1 for a stopped gui or a dead window; hwnd 0 posts to the thread
// itself.
int PostMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (!g_started.load()) return -1;
  if (hwnd != 0 && S().live.count(hwnd) == 0) return -1;
  S().queue.push_back(MakeMsg(hwnd, message, wparam, lparam));
  S().backend->Wake();
  return 0;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  if (!g_started.load()) return;
  S().quitPending = true;
  S().quitCode = exitCode;
  S().backend->Wake();
}

// On another thread this blocks until the user-interface thread has handled the message, so that
// caller must not hold a lock the handler needs. It returns -1 if the gui is not running or stops
// first.
intptr_t SendMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (IsUiThread()) return Send(hwnd, message, wparam, lparam);
  intptr_t result = 0;
  int rc = RunOnUiThread([&]() {
    result = Send(hwnd, message, wparam, lparam);
    return 0;
  });
  return rc < 0 ? -1 : result;
}

int GetMessage(Msg* out) {
  if (!IsUiThread() || !out) return -1;
  while (g_started.load()) {
    // Gathers waiting input without sleeping. Only if that brings nothing to take does the second
    // Pump wait, no longer than WaitBudget allows, and the loop starts over if there is still
    // nothing.
    S().backend->Pump(0);
    if (Take(out, true)) return out->message == kWmQuit ? 0 : 1;
    S().backend->Pump(WaitBudget());
    if (Take(out, true)) return out->message == kWmQuit ? 0 : 1;
  }
  return -1;
}

bool PeekMessage(Msg* out, unsigned removeFlags) {
  if (!IsUiThread() || !out) return false;
  S().backend->Pump(0);
  return Take(out, (removeFlags & kPmRemove) != 0);
}

int TranslateMessage(const Msg* msg) { return msg ? 0 : -1; }

intptr_t DispatchMessage(const Msg* msg) {
  if (!msg || !IsUiThread()) return 0;
  if (msg->message == kWmRunCall && msg->hwnd == 0) {
    auto* call = reinterpret_cast<MarshalledCall*>(msg->wparam);
    FinishCall(call, (*call->fn)());
    return 0;
  }
  if (msg->message == kWmPostedCall && msg->hwnd == 0) {
    // Takes ownership before the call, so the function is deleted even if it throws.
    std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(msg->wparam));
    (*fn)();
    return 0;
  }
  if (msg->message == kWmTimer && msg->lparam != 0) {
    // The timer message may have been taken before its window was destroyed, so the procedure is
    // not called for a handle that is gone.
    if (msg->hwnd && !FindWindowRecord(msg->hwnd)) return 0;
    reinterpret_cast<TimerProc>(msg->lparam)(msg->hwnd, kWmTimer, msg->wparam, TickMs());
    return 0;
  }
  if (msg->hwnd == 0) return 0;
  WindowRecord* w = FindWindowRecord(msg->hwnd);
  if (!w) {
    // No handler is left to call DragFinish, so the record is deleted here.
    if (msg->message == kWmDropFiles) delete reinterpret_cast<DropRecord*>(msg->wparam);
    return 0;
  }
  return Send(msg->hwnd, msg->message, msg->wparam, msg->lparam);
}

intptr_t DefWindowProc(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  (void)wparam;
  (void)lparam;
  switch (message) {
    case kWmClose:
      DestroyWindow(hwnd);
      return 0;
    case kWmQueryEndSession:
      return 1;
    // The empty paint is needed: it consumes the invalid area and presents the surface as it
    // stands.
    case kWmPaint: {
      PaintStruct ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return 0;
  }
}

int RunOnUiThread(const std::function<int()>& fn) {
  if (!g_started.load()) return -1;
  // Called directly, because the user-interface thread would otherwise wait for a message that
  // only it can dispatch.
  if (IsUiThread()) return fn();
  MarshalledCall call;
  call.fn = &fn;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    // Checked again under the lock, since the gui may have stopped after the first test. A call
    // queued after ShutdownGui emptied the queue would never be finished.
    if (!g_started.load()) return -1;
    S().queue.push_back(MakeMsg(0, kWmRunCall, reinterpret_cast<uintptr_t>(&call), 0));
    S().backend->Wake();
  }
  std::unique_lock<std::mutex> lock(call.m);
  call.cv.wait(lock, [&] { return call.done; });
  return call.result;
}

// Does not wait for the function to run. Once queued, it belongs to the queue; if the gui is not
// running, it is deleted here and -1 is returned.
int PostToUiThread(std::function<void()> fn) {
  auto* call = new std::function<void()>(std::move(fn));
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_started.load()) {
      S().queue.push_back(MakeMsg(0, kWmPostedCall, reinterpret_cast<uintptr_t>(call), 0));
      S().backend->Wake();
      return 0;
    }
  }
  delete call;
  return -1;
}

uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t periodMs, TimerProc proc) {
  if (!IsUiThread()) return 0;
  if (hwnd && !FindWindowRecord(hwnd)) return 0;
  // A timer without a window gets a fresh id when none is given, starting at 0x7001. The caller
  // needs the returned id to stop it with KillTimer.
  if (hwnd == 0 && id == 0) id = ++S().nextThreadTimer;
  if (periodMs == 0) periodMs = 1;
  uint32_t due = TickMs() + periodMs;
  for (Timer& t : S().timers) {
    // Setting a timer that exists restarts it with the new period and procedure instead of adding
    // a second one.
    if (t.hwnd == hwnd && t.id == id) {
      t.period = periodMs;
      t.due = due;
      t.proc = proc;
      return id;
    }
  }
  S().timers.push_back(Timer{hwnd, id, periodMs, due, proc});
  S().backend->Wake();
  return id;
}

int KillTimer(Hwnd hwnd, uintptr_t id) {
  if (!IsUiThread()) return -1;
  auto& t = S().timers;
  auto it = std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return -1;
  t.erase(it, t.end());
  return 0;
}

int16_t GetKeyState(int vk) {
  if (!IsUiThread()) return 0;
  return S().keyDown[vk & 0xFF] ? static_cast<int16_t>(0x8000) : 0;
}

Point GetCursorPos() {
  if (!IsUiThread()) return Point{};
  return S().backend->CursorPos();
}

Rect GetWorkArea() { return IsUiThread() ? S().backend->WorkArea() : Rect{0, 0, 1024, 768}; }

void SetCursorShape(CursorShape shape) {
  if (!IsUiThread()) return;
  if (S().cursor != shape) S().backend->CursorNative(shape);
  S().cursor = shape;
  // Set even if the shape is unchanged. It tells Send that the handler made a choice, so the
  // pointer is not put back to the arrow after the mouse move.
  S().cursorChosen = true;
}

CursorShape GetCursorShape() { return IsUiThread() ? S().cursor : CursorShape::Arrow; }

int SetClipboardText(const char* text, int length) {
  if (!IsUiThread() || !text || length < 0) return -1;
  std::string utf8;
  Cp1257ToUtf8(text, length, &utf8);
  return S().backend->SetClipboardUtf8(utf8);
}

int GetClipboardText(std::string* out) {
  if (!IsUiThread() || !out) return -1;
  std::string utf8;
  if (S().backend->GetClipboardUtf8(&utf8) < 0) return -1;
  out->clear();
  // Line ends on the Linux clipboard are LF; the text controls expect CR LF as typed.
  std::string crlf;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Only a bare LF gets a CR, so "a\nb" becomes "a\r\nb" and text that already has CR LF is left
    // as it is.
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) crlf.push_back('\r');
    crlf.push_back(utf8[i]);
  }
  return Utf8ToCp1257(crlf.data(), static_cast<int>(crlf.size()), out);
}

int DragAcceptFiles(Hwnd hwnd, bool accept) {
  WindowRecord* w = IsUiThread() ? FindWindowRecord(hwnd) : nullptr;
  if (!w) return -1;
  w->acceptsFiles = accept;
  return 0;
}

// A negative index asks for the number of files. Otherwise the result is the full path length
// without the final zero, even if the buffer holds less: for "/a/bc" and size 4, the buffer gets
// "/a/" and the result is 5. A null buffer just asks for the length.
int DragQueryFile(DropHandle drop, int index, char* buffer, int size) {
  auto* rec = reinterpret_cast<DropRecord*>(drop);
  if (!rec) return -1;
  if (index < 0) return static_cast<int>(rec->paths.size());
  if (index >= static_cast<int>(rec->paths.size())) return -1;
  const std::string& p = rec->paths[index];
  if (buffer && size > 0) {
    size_t n = std::min(p.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, p.data(), n);
    buffer[n] = 0;
  }
  return static_cast<int>(p.size());
}

Point DragQueryPoint(DropHandle drop) {
  auto* rec = reinterpret_cast<DropRecord*>(drop);
  return rec ? rec->pt : Point{};
}

void DragFinish(DropHandle drop) { delete reinterpret_cast<DropRecord*>(drop); }

}  // namespace zolu
