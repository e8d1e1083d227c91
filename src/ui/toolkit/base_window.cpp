/*
 * Connects a native window to the tree of controls under root. HandleMessage tracks the handle's
 * life and passes the rest to WindowProc, which offers each message to PreTranslate and then
 * updates the window's fields, forwards input to root or copies the off-screen picture to the
 * screen. Resizing by the border spans several messages: a move picks the edge, a press records
 * the grab offset and takes the capture, later moves ask for new sizes and a release ends it.
 */
#include "ui/toolkit/window_object.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "ui/toolkit/app_resources.h"

namespace zolu {

CBaseWindow::~CBaseWindow() {
  if (hwnd && IsWindow(hwnd) && IsUiThread()) {
    Hwnd h = hwnd;
    DestroyWindow(h);
    hwnd = 0;
  }
}

intptr_t CBaseWindow::HandleMessage(Hwnd h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // The handle is known from the first message on, before CreateGuiWindow returns.
  if (!hwnd && (message == kWmNcCreate || message == kWmCreate)) hwnd = h;
  if (message == kWmDestroy) {
    if (h == hwnd) {
      hwnd = 0;
      created = 0;
      hasFocus = 0;
      if (root) root->setWindow(0);
    }
    return 0;
  }
  return WindowProc(h, message, wparam, lparam);
}

int CBaseWindow::CreateNativeWindow() {
  if (!GuiStarted() || !IsUiThread()) return 0;
  if (style == 0) style = 0x8008000E;
  WindowSpec spec;
  spec.title = title.c_str();
  spec.x = x;
  spec.y = y;
  spec.width = std::max(1, width);
  spec.height = std::max(1, height);
  spec.owner = owner;
  // Shown only through show(), after the first render.
  spec.style = style & ~kWsVisible;
  spec.exStyle = exStyle;
  spec.resizable = resizable != 0;
  Hwnd h = CreateGuiWindow(spec, this);
  if (!h) return 0;
  hwnd = h;
  topLevel = h;
  if (!appWindowIcon.empty()) SetWindowIcon(h, appWindowIcon);
  root->OnParentResize(width, height);
  root->setWindow(h);
  return 1;
}

int CBaseWindow::resizeStateAt(int px, int py) const {
  // The corner is tested first, since its points would also match the edge tests below. In a
  // window of 300 by 200, (295, 195) gives 3, (100, 195) gives 1 and (295, 100) gives 2.
  if (py > height - 10 && px > width - 10) return 3;
  if (py > height - 7) return 1;
  if (px > width - 7) return 2;
  return 0;
}

Size CBaseWindow::resizeTarget(int px, int py) const {
  int w = grabX + px, h = grabY + py;
  if (w < minWidth || w > kMaximumWindowSize) w = minWidth;
  if (h < minHeight || h > kMaximumWindowSize) h = minHeight;
  // An edge drag changes one dimension, but both are rounded to a multiple of four plus one. With
  // grabX 5 and the pointer at 342, w is 347 and the result 345.
  if (resizeState == 1) w = width;
  if (resizeState == 2) h = height;
  return Size{4 * (w / 4) + 1, 4 * (h / 4) + 1};
}

int CBaseWindow::onMouseMove(int px, int py) {
  lastPointerX = px;
  lastPointerY = py;
  if (tooltipsEnabled && tooltipSink) tooltipSink(root->tooltipAt(px, py));
  if (resizable) {
    // The edge chosen before the press stays in force, and controls see no moves, until the
    // release. width and height themselves change when kWmSize arrives.
    if (resizing) {
      Size s = resizeTarget(px, py);
      if (s.cx != width || s.cy != height) {
        pendingWidth = s.cx;
        pendingHeight = s.cy;
        SetWindowPos(hwnd, 0, 0, s.cx, s.cy, kSwpNoMove | kSwpNoZOrder);
      }
      return 1;
    }
    resizeState = resizeStateAt(px, py);
    if (resizeState) SetCursorShape(CursorShape::SizeNWSE);
  }
  return root->OnMouse(kWmMouseMove, px, py, 0);
}

int CBaseWindow::onButtonDown(uint32_t message, int px, int py) {
  if (!hasFocus && hwnd) SetFocus(hwnd);
  int r = root->OnMouse(message, px, py, 0);
  // Controls have first claim; only a left press that none of them handled can start a resize or a
  // window move.
  if (r || message != kWmLButtonDown) return r;
  if (resizable && resizeState) {
    grabX = width - px;
    grabY = height - py;
    SetCapture(hwnd);
    resizing = 1;
    return 1;
  }
  if (titleHeight > 0 && py < titleHeight) BeginWindowMove(hwnd);
  return 0;
}

intptr_t CBaseWindow::WindowProc(Hwnd h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (PreTranslate(h, message, wparam, lparam) == 0) return 0;
  int px = LowSigned(lparam), py = HighSigned(lparam);
  switch (message) {
    case kWmMove:
      x = px;
      y = py;
      return 0;
    case kWmSize:
      // The mask turns the signed halves back into unsigned sizes; a zero width or height skips
      // layout and rendering.
      width = px & 0xFFFF;
      height = py & 0xFFFF;
      if (hwnd && width && height) {
        root->OnParentResize(width, height);
        Render();
      }
      return 0;
    case kWmSetFocus:
      hasFocus = 1;
      flashPending = 0;
      root->mark(kCsWindowActive, true);
      renderTitleBar();
      root->refocus(1);
      if (hwnd) InvalidateRect(hwnd, nullptr);
      return DefWindowProc(h, message, wparam, lparam);
    case kWmKillFocus:
      hasFocus = 0;
      root->unmark(kCsWindowActive, true);
      root->refocus(1);
      if (hwnd) InvalidateRect(hwnd, nullptr);
      return 0;
    case kWmPaint: {
      PaintStruct ps;
      if (Dc* screen = BeginPaint(h, &ps)) {
        BitBlt(*screen, ps.paint.left, ps.paint.top, ps.paint.width(), ps.paint.height(), offscreenDc, ps.paint.left,
               ps.paint.top, paintRasterOp);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case kWmClose:
      OnClose();
      closed = 1;
      return 0;
    case kWmEraseBkgnd:
      // By the Win32 convention 1 says that the background needs no erasing; kWmPaint copies over
      // it, which avoids flicker.
      return 1;
    case kWmKeyDown:
    case kWmKeyUp:
    case kWmChar:
      if (hasFocus) {
        root->OnKey(message, static_cast<int>(wparam), lparam);
        if (message == kWmKeyUp && hotKeyCode && static_cast<int>(wparam) == hotKeyCode && hotKeyDelegate) {
          hotKeyDelegate->Invoke(static_cast<intptr_t>(wparam));
        }
      }
      return 0;
    case kWmMouseMove:
      onMouseMove(px, py);
      return 0;
    case kWmLButtonDown:
    case kWmRButtonDown:
      onButtonDown(message, px, py);
      return 0;
    case kWmLButtonUp:
    case kWmRButtonUp:
      // The release that ends a resize is not passed on, so no control takes it for a click.
      if (resizing) {
        resizing = 0;
        ReleaseCapture();
        return 0;
      }
      root->OnMouse(message, px, py, 0);
      return 0;
    case kWmLButtonDblClk:
    case kWmMButtonDown:
    case kWmMButtonUp:
      root->OnMouse(message, px, py, 0);
      return 0;
    case kWmMouseWheel:
      root->OnMouse(message, px, py, HighSigned(static_cast<intptr_t>(wparam)));
      return 0;
    case kWmRepaintControl:
      // The token is turned back into a control here, and a null result drops the request.
      if (CControl* c = CControl::fromRepaintToken(wparam)) c->repaint();
      return 0;
    default:
      return DefWindowProc(h, message, wparam, lparam);
  }
}

}  // namespace zolu
