// The control tree: CControl, the base of every control (anchored layout, painting into
// the window's off-screen bitmap, mouse routing, capture, focus and tooltips), and CPanel,
// the container every window uses as its root.
//
// Children form a singly linked list, newest first. Painting walks that list, so an older
// sibling is drawn over a newer one, while the mouse routing walks it too and lets the
// newer one win the hit.
#pragma once
#include <atomic>
#include <mutex>
#include <cstdint>
#include <memory>

#include "platform/gfx/dc.h"
#include "platform/gui/gui.h"
#include "ui/toolkit/skin_images.h"

namespace zolu {

// State flags.
constexpr uint32_t kCsVisible = 0x0001;
constexpr uint32_t kCsCaptured = 0x0002;
constexpr uint32_t kCsHover = 0x0004;
constexpr uint32_t kCsFocused = 0x1000;
constexpr uint32_t kCsWindowActive = 0x2000;

// Position anchors.
constexpr int kPosFromBottom = 0x1;
constexpr int kPosFromRight = 0x2;
constexpr int kPosHalfHeight = 0x4;
constexpr int kPosHalfWidth = 0x8;
// Size anchors.
constexpr int kSizeBottomFromParent = 0x1;
constexpr int kSizeRightFromParent = 0x2;
constexpr int kSizeHalfHeight = 0x4;
constexpr int kSizeHalfWidth = 0x8;
constexpr int kSizeFixed = 0x10;

// Results of OnKey / OnMouse; callers treat any non-zero result as handled.
constexpr int kHandled = 0x01;
constexpr int kTookCapture = 0x40;
constexpr int kReleasedCapture = 0x80;

// What repaint answers when the tree has no window yet.
constexpr int kRepaintNoWindow = 256;

class CControl {
 public:
  CControl(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin);
  virtual ~CControl();
  CControl(const CControl&) = delete;
  CControl& operator=(const CControl&) = delete;

  // Draws into (left, top, right, bottom); hiddenLeft/hiddenTop say how much of the control
  // lies outside the rectangle. 0: the caller paints the children; non-zero: it does not
  // (containers answer 1 after painting them, painters -1 when not visible and -2 when the
  // rectangle is too small).
  virtual int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) = 0;
  virtual int OnKey(uint32_t code, int keyOrChar, intptr_t keyData);
  // x and y relative to the control; extra carries the wheel delta.
  virtual int OnMouse(uint32_t code, int x, int y, int extra);
  virtual void OnParentResize(int parentWidth, int parentHeight);

  void mark(uint32_t bits, bool recursive = false);
  void unmark(uint32_t bits, bool recursive = false);
  bool has(uint32_t bits) const { return (state & bits) == bits; }

  void setFocus();
  void refocus(int keep);
  void setCapture(bool on);
  int repaint();
  void layoutPosition();
  void layoutSize(int parentWidth, int parentHeight);
  const char* tooltipAt(int x, int y) const;
  // What another thread posts with kWmRepaintControl instead of the control's address: the
  // user-interface thread finds the control by it only as long as the control exists.
  // Any thread; never 0.
  uintptr_t repaintToken();
  static CControl* fromRepaintToken(uintptr_t token);  // null once the control is freed

  // The mouse routing of the control tree for an event at (x, y) relative to this control.
  int routeMouse(uint32_t code, int x, int y, int extra);
  // The paint pass into the parent's drawn rectangle r with vertical offset v.
  void paintPass(Dc& dc, const Rect& r, int v);
  // Gives the whole subtree the owning window's handle.
  void setWindow(Hwnd window);
  // The root of the tree this control belongs to.
  CControl* root();
  // Nearest own-or-ancestor drawing attributes.
  Font* inheritedFont() const;
  const ColorRef* inheritedTextColor() const;
  const Brush* inheritedBrush() const;
  // Text colour stored in the control itself.
  void setTextColor(ColorRef c) {
    ownTextColor = c;
    textColor = &ownTextColor;
  }
  void setBackground(const SkinImage* image, int mode, int frames);
  void setIcon(const SkinImage* image, int mode, int frames);
  // The rectangle last drawn.
  Rect drawnRect() const { return Rect{absX, absY, absX + visibleWidth, absY + visibleHeight}; }

  std::unique_ptr<ImageStrip> icon;
  int xOffset = 0, yOffset = 0;
  int rightMargin = 0, bottomMargin = 0;
  int x = 0, y = 0;
  int absX = 0, absY = 0;
  int width = 0, height = 0;
  int parentWidth = 0, parentHeight = 0;
  int visibleWidth = 0, visibleHeight = 0;
  int hiddenTop = 0, hiddenLeft = 0;
  const char* tooltip = nullptr;
  uint8_t painted = 0;
  Dc* targetDc = nullptr;
  Hwnd hwnd = 0;
  Font* font = nullptr;
  const ColorRef* textColor = nullptr;
  const Brush* brush = nullptr;
  Rect lastChildRect;
  std::unique_ptr<ImageStrip> background;
  CControl* nextSibling = nullptr;
  CControl* parent = nullptr;
  CControl* captureChild = nullptr;
  CControl* focusChild = nullptr;
  ColorRef ownTextColor = 0;
  int relayLayout = 1;
  int farEdge = 0;
  int fillBackground = 0;
  int layoutOnly = 0;
  int composite = 0;
  int scrollOffset = 0;
  int positionAnchors = 0, sizeAnchors = 0;
  uint32_t state = kCsVisible;
  CControl* firstChild = nullptr;
  std::atomic<uintptr_t> repaintTokenValue{0};
  // Taken while the size changes, for controls whose content other threads lay out.
  std::recursive_mutex* sizeLock = nullptr;

 protected:
  // Paint with the control's own clip, as the paint pass and repaint both do.
  int paintClipped(Dc& dc, const Rect& r, int hiddenLeftPx, int hiddenTopPx);
  void paintChildren(Dc& dc, const Rect& r, int v);

 private:
  void unlink();
};

class CPanel : public CControl {
 public:
  CPanel(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin)
      : CControl(parent, positionAnchors, x, y, sizeAnchors, rightMargin, bottomMargin) {}
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnKey(uint32_t code, int keyOrChar, intptr_t keyData) override;
  // Coordinates relative to the parent (for a root panel: the window's client area).
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  void OnParentResize(int parentWidth, int parentHeight) override;
};

// Saves and restores a DC's clip rectangle.
class ClipScope {
 public:
  ClipScope(Dc& dc, const Rect& r);
  ~ClipScope();
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  Dc& dc_;
  bool had_;
  Rect old_;
};

}  // namespace zolu
