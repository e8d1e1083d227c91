// Between the window core (queue, timers, focus, capture, input routing) and the two
// backends that own the native side. Internal to platform/gui.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gui/gui.h"

namespace zolu::gui_internal {

struct WindowRecord {
  Hwnd hwnd = 0;
  WindowHandler* handler = nullptr;
  Hwnd owner = 0;
  std::string title;
  Bitmap icon;
  int x = 0, y = 0, width = 0, height = 0;
  uint32_t style = 0, exStyle = 0;
  bool resizable = false;
  bool visible = false, enabled = true, minimized = false, topmost = false, acceptsFiles = false;
  // What the window shows; kWmPaint copies the off-screen bitmap here.
  Bitmap surface;
  Dc surfaceDc{&surface};
  Rect invalid;
  bool hasInvalid = false;
  Rect painting;
  bool shaped = false;
  int shapeRight = 0, shapeBottom = 0, shapeEw = 0, shapeEh = 0;
  int flashCount = 0;
  void* native = nullptr;  // the backend's own data
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int Start() = 0;
  virtual void Stop() = 0;
  virtual int CreateNative(WindowRecord& w) = 0;
  virtual void DestroyNative(WindowRecord& w) = 0;
  virtual void ShowNative(WindowRecord& w, bool show) = 0;
  virtual void MinimizeNative(WindowRecord& w, bool minimize) = 0;
  virtual void PlaceNative(WindowRecord& w) = 0;  // position and size from the record
  virtual void TitleNative(WindowRecord& w) = 0;
  virtual void IconNative(WindowRecord& w) = 0;  // from the record's icon
  virtual void ShapeNative(WindowRecord& w) = 0;  // from the shape fields
  virtual void PresentNative(WindowRecord& w, const Rect& r) = 0;
  virtual void FocusNative(WindowRecord& w) = 0;
  virtual void FlashNative(WindowRecord& w) = 0;
  virtual void TopmostNative(WindowRecord& w) = 0;
  virtual void CaptureNative(bool on) = 0;
  virtual void BeginMoveNative(WindowRecord& w) = 0;
  virtual void CursorNative(CursorShape shape) = 0;
  virtual int SetClipboardUtf8(const std::string& text) = 0;
  virtual int GetClipboardUtf8(std::string* text) = 0;
  virtual Rect WorkArea() = 0;
  virtual Point CursorPos() = 0;
  // Reads native events for up to timeoutMs (0: only what is there) and feeds them to the
  // core through the Input* functions. Returns early when woken.
  virtual void Pump(int timeoutMs) = 0;
  virtual void Wake() = 0;  // any thread
};

std::unique_ptr<Backend> MakeSdlBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();

// Core side, user-interface thread only.
WindowRecord* FindWindowRecord(Hwnd hwnd);
std::vector<Hwnd> WindowsTopFirst();  // visible and hidden, most recently raised first
void RaiseInOrder(Hwnd hwnd);
// A mouse message at a screen position for the window under it (0: none); the core applies
// capture, enablement and client coordinates. Returns the receiving window.
Hwnd InputMouse(Hwnd under, uint32_t message, int screenX, int screenY, int wheelDelta);
Hwnd InputKey(int virtualKey, bool down, bool repeat);
Hwnd InputChar(uint8_t character);
void InputFocus(Hwnd gained, Hwnd lost);
void InputMoved(Hwnd hwnd, int x, int y);
void InputClose(Hwnd hwnd);
int InputDrop(Hwnd hwnd, const std::vector<std::string>& paths, int x, int y);
void InputExposed(Hwnd hwnd);
uint32_t MouseKeyState();
void SetPointer(int screenX, int screenY);
void InputQuitRequest();  // the desktop asks the program to end

}  // namespace zolu::gui_internal
