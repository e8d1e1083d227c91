// The window classes: CWindowObject (one native popup window and its place among the
// program's windows), CSkinWindow (the skinned look: title bar, frame, off-screen bitmap,
// root panel, caption buttons, resizing) and CBaseWindow (turns native messages into calls
// on the window's operations). The default dialog form, popups and the message box are in
// dialog_window.h and message_window.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gui/gui.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"
#include "ui/toolkit/skin_images.h"

namespace zolu {

class CPushButton;

// Caption-button flags.
constexpr int kCaptionClose = 0x1;
constexpr int kCaptionMinimize = 0x2;

constexpr int kMinimumWindowSize = 140;
constexpr int kMaximumWindowSize = 5000;

class CWindowObject {
 public:
  CWindowObject() = default;
  virtual ~CWindowObject();
  CWindowObject(const CWindowObject&) = delete;
  CWindowObject& operator=(const CWindowObject&) = delete;

  virtual void Render() = 0;
  virtual void Hide() = 0;
  virtual intptr_t WindowProc(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
  virtual void CreateControls() = 0;
  // Non-zero on success.
  virtual int CreateNativeWindow() = 0;
  // 0 swallows the message; non-zero lets the default handling run.
  virtual int PreTranslate(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
  virtual void Minimize() = 0;
  virtual void OnClose() = 0;
  virtual void Release() = 0;

  void show(int command);
  void ensureCreated();
  void setSize(int width, int height);
  void flash(bool bringToFront);
  // Makes this window a child window object of parent (owner, drawing DC, top-level window).
  void attachToParent(CWindowObject* parent);

  Hwnd hwnd = 0;
  Hwnd owner = 0;
  Dc* drawDc = nullptr;
  Bitmap offscreen;
  Dc offscreenDc{&offscreen};
  int showAllowed = 1;
  int x = 0, y = 0;
  int originX = 0, originY = 0;
  int width = 0, height = 0;
  Hwnd topLevel = 0;
  int shown = 0;
  uint32_t style = 0;
  CWindowObject* parentWindow = nullptr;
  int created = 0;
  uint8_t hasFocus = 0;
  int option8 = 0, option4 = 0;  // creation-flag bits 0x8 and 0x4, for the windows that use them
  int initialX = 0, initialY = 0;
  int creationFlags = 0;
  int closed = 0;
  char className[256] = "CBaseWindow";
  CWindowObject* firstChildWindow = nullptr;
  CWindowObject* nextSiblingWindow = nullptr;

 protected:
  int controlsBuilt = 0;
};

struct SkinWindowSpec {
  const char* title = "";
  int x = 0, y = 0, width = 280, height = 178;
  Hwnd owner = 0;
  const SkinImage* titleBar = nullptr;  // null: no title bar
  const SkinImage* framePicture = nullptr;
  int captionFlags = kCaptionClose;
  uint32_t style = 0x90000000;
  uint32_t exStyle = 0;
  bool resizable = false;
  int creationFlags = 0;
};

class CSkinWindow : public CWindowObject {
 public:
  explicit CSkinWindow(const SkinWindowSpec& spec);
  ~CSkinWindow() override;

  void Render() override;
  void Hide() override;

  // The logo, minimize and close buttons; every concrete window's CreateControls calls it
  // before adding its own controls.
  void createCaptionButtons();
  // Title bar and caption buttons only (focus changes, flashing).
  // Draws the title bar; its caption buttons are drawn again on top unless a full paint of
  // the controls follows (after a resize they have not been placed yet, and would be drawn
  // at their old place).
  void renderTitleBar(bool withButtons = true);

  std::unique_ptr<CPanel> root;
  std::unique_ptr<FrameImage> frame;
  int frameBorder = 7;
  int titleWidth = 0, titleHeight = 0;
  int lastRegionWidth = 0, lastRegionHeight = 0;
  const Dc* titleDc = nullptr;
  int capWidth = 0;
  int resizeState = 0;  // 0 none, 1 bottom edge, 2 right edge, 3 corner
  int grabX = 0, grabY = 0;
  uint8_t resizable = 0;
  int captionFlags = 0;
  Pen pen{kPsSolid, 1, 0};
  const Brush* windowBrush = nullptr;
  std::unique_ptr<CDelegate> minimizeDelegate, closeDelegate, logoDelegate;
  CPushButton* minimizeButton = nullptr;
  CPushButton* closeButton = nullptr;
  CPushButton* logoButton = nullptr;
  int lastPointerX = 0, lastPointerY = 0;
  int minWidth = kMinimumWindowSize, minHeight = kMinimumWindowSize;
  uint32_t exStyle = 0;
  std::string title;
  CDelegate* hotKeyDelegate = nullptr;
  int hotKeyCode = 0;
  int pendingWidth = 0, pendingHeight = 0;
  uint8_t resizing = 0;
  int flashPending = 0;

 private:
  void onMinimizeClicked(intptr_t);
  void onCloseClicked(intptr_t);
  void onLogoClicked(intptr_t);
};

class CBaseWindow : public CSkinWindow, public WindowHandler {
 public:
  explicit CBaseWindow(const SkinWindowSpec& spec) : CSkinWindow(spec) {}
  // The native window goes while the object can still answer its last messages.
  ~CBaseWindow() override;
  intptr_t WindowProc(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  int CreateNativeWindow() override;
  intptr_t HandleMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // The resize state for a pointer position (0 none, 1 bottom, 2 right, 3 corner).
  int resizeStateAt(int px, int py) const;
  // The size a resize drag at (px, py) asks for: clamped to the minimum and 5000, the fixed
  // dimension kept, both of the form 4k + 1.
  Size resizeTarget(int px, int py) const;

 private:
  int onMouseMove(int px, int py);
  int onButtonDown(uint32_t message, int px, int py);
};

}  // namespace zolu
