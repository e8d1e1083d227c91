/*
 * Keeps the native window, the parent and sibling links and the off-screen picture of a skinned
 * window in step. show() leads through ensureCreated(), which builds controls and then the native
 * window for the window and its children, to Render(). Render() takes the client size, rebuilds
 * the bitmap if that size changed, then draws background, title bar, frame and controls into
 * offscreenDc and invalidates the native window. Caption buttons reach the virtual Minimize() and
 * OnClose() through delegates owned by the window.
 */
#include "ui/toolkit/window_object.h"

#include <algorithm>

#include "platform/gfx/draw.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/buttons.h"

namespace zolu {

// ---- CWindowObject ----

CWindowObject::~CWindowObject() {
  if (hwnd && IsWindow(hwnd) && IsUiThread()) {
    Hwnd h = hwnd;
    // The handle is cleared before the call, so code that runs during DestroyWindow and tests hwnd
    // already finds 0.
    hwnd = 0;
    DestroyWindow(h);
  }
  if (parentWindow) {
    // The walk keeps the address of the pointer that leads to this window, so unlinking the first
    // child and a later one is the same assignment.
    CWindowObject** link = &parentWindow->firstChildWindow;
    while (*link && *link != this) link = &(*link)->nextSiblingWindow;
    if (*link) *link = nextSiblingWindow;
  }
  // Children are not deleted here. Clearing their parentWindow keeps their own destructors from
  // walking the list of a parent that is gone.
  for (CWindowObject* c = firstChildWindow; c; c = c->nextSiblingWindow) c->parentWindow = nullptr;
}

void CWindowObject::attachToParent(CWindowObject* p) {
  parentWindow = p;
  if (!p) return;
  // These are copies taken at this moment: a parent that has no native window yet passes on an
  // owner of 0, and later changes in the parent do not reach the child.
  owner = p->hwnd;
  drawDc = p->drawDc;
  topLevel = p->topLevel;
  originX = x + p->originX;
  originY = y + p->originY;
  nextSiblingWindow = p->firstChildWindow;
  p->firstChildWindow = this;
}

void CWindowObject::ensureCreated() {
  if (!controlsBuilt) {
    // Set before the call, so that a nested ensureCreated() does not build the controls twice.
    controlsBuilt = 1;
    CreateControls();
  }
  // A failed creation leaves created at 0, and the next ensureCreated() tries again.
  if (!created) created = CreateNativeWindow() ? 1 : 0;
  for (CWindowObject* c = firstChildWindow; c; c = c->nextSiblingWindow) c->ensureCreated();
}

void CWindowObject::show(int command) {
  shown = 1;
  ensureCreated();
  // With showAllowed at 0 the window is still created and rendered, but not put on the screen.
  if (showAllowed && hwnd) {
    ShowWindow(hwnd, command);
    // Showing a window normally also activates it, as the native show commands do.
    if (command == kSwShowNormal || command == kSwShow || command == kSwRestore) SetFocus(hwnd);
  }
  Render();
}

// A zero width or height means that this dimension stays as it is; setSize(0, 200) changes the
// height alone.
void CWindowObject::setSize(int w, int h) {
  if (hwnd) {
    Rect r;
    GetClientRect(hwnd, &r);
    SetWindowPos(hwnd, 0, 0, w ? w : r.width(), h ? h : r.height(), kSwpNoMove | kSwpNoZOrder);
  }
  if (w) width = w;
  if (h) height = h;
  Render();
}

void CWindowObject::flash(bool bringToFront) {
  if (!hwnd) return;
  if (bringToFront) SetForegroundWindow(hwnd);
  FlashWindow(hwnd);
  auto* skin = dynamic_cast<CSkinWindow*>(this);
  if (skin && skin->flashPending) {
    skin->flashPending = 0;
    skin->renderTitleBar();
    InvalidateRect(hwnd, nullptr);
  }
}

// ---- CSkinWindow ----

CSkinWindow::CSkinWindow(const SkinWindowSpec& spec) {
  owner = spec.owner;
  title = spec.title ? spec.title : "";
  x = initialX = spec.x;
  y = initialY = spec.y;
  width = spec.width;
  height = spec.height;
  style = spec.style;
  exStyle = spec.exStyle;
  resizable = spec.resizable ? 1 : 0;
  captionFlags = spec.captionFlags;
  creationFlags = spec.creationFlags;
  option8 = (spec.creationFlags & 0x8) ? 1 : 0;
  option4 = (spec.creationFlags & 0x4) ? 1 : 0;
  drawDc = &offscreenDc;
  Size titleSize;
  if (describeSkinImage(spec.titleBar, &titleDc, &titleSize) == 0) {
    titleWidth = titleSize.cx;
    titleHeight = titleSize.cy;
    // The title picture is split into a left and a right cap of half its width each; an odd width
    // leaves one middle column, so 201 gives caps of 100.
    capWidth = titleWidth / 2;
  } else {
    titleDc = nullptr;
  }
  frameBorder = titleHeight > 0 ? 15 : 7;
  if (spec.framePicture && !spec.framePicture->bitmap.empty()) {
    frame = std::make_unique<FrameImage>(spec.framePicture, frameBorder, frameBorder, 1);
  }
  // A window without a title bar, or with either side under 140, takes its initial size as its
  // minimum: 280 by 120 gives a minimum of 280 by 120, not 140 by 140.
  if (titleHeight == 0 || width < kMinimumWindowSize || height < kMinimumWindowSize) {
    minWidth = width;
    minHeight = height;
  }
  root = std::make_unique<CPanel>(nullptr, 0, 0, 0, kSizeRightFromParent | kSizeBottomFromParent, 0, 0);
  root->OnParentResize(width, height);
  offscreen.Create(std::max(1, width), std::max(1, height));
  offscreenDc.SetBkMode(kTransparent);
  offscreenDc.SetTextColor(globalTextColor);
  pen = Pen{kPsSolid, 1, globalTextColor};
  offscreenDc.SelectPen(&pen);
  offscreenDc.SelectFont(appFonts[1]);
}

// root is declared before the delegates, so member destruction alone would end it after them,
// while the buttons were given raw delegate pointers. Resetting it here ends the panel first.
CSkinWindow::~CSkinWindow() { root.reset(); }

void CSkinWindow::Hide() {
  if (hwnd) ShowWindow(hwnd, kSwHide);
  shown = 0;
}

void CSkinWindow::onMinimizeClicked(intptr_t) { Minimize(); }
void CSkinWindow::onCloseClicked(intptr_t) { OnClose(); }
void CSkinWindow::onLogoClicked(intptr_t) {
  if (logoHandler) logoHandler();
}

void CSkinWindow::createCaptionButtons() {
  logoDelegate = std::make_unique<CMethodDelegate<CSkinWindow>>(this, &CSkinWindow::onLogoClicked);
  logoButton = new CPushButton(root.get(), 10, 3, 0, &skinImages[kSkinCornerLogoUp], &skinImages[kSkinCornerLogoDown],
                               logoDelegate.get());
  if (captionFlags & kCaptionMinimize) {
    minimizeDelegate = std::make_unique<CMethodDelegate<CSkinWindow>>(this, &CSkinWindow::onMinimizeClicked);
    minimizeButton = new CPushButton(root.get(), 29, 6, kPosFromRight, &skinImages[kSkinBtMinUp],
                                     &skinImages[kSkinBtMinDown], minimizeDelegate.get());
  }
  if (captionFlags & kCaptionClose) {
    closeDelegate = std::make_unique<CMethodDelegate<CSkinWindow>>(this, &CSkinWindow::onCloseClicked);
    closeButton = new CPushButton(root.get(), 6, 6, kPosFromRight, &skinImages[kSkinBtCloseUp],
                                  &skinImages[kSkinBtCloseDown], closeDelegate.get());
  }
}

void CSkinWindow::renderTitleBar(bool withButtons) {
  if (titleHeight <= 0 || !titleDc) return;
  Dc& dc = offscreenDc;
  int w = offscreen.width();
  BitBlt(dc, 0, 0, capWidth, titleHeight, *titleDc, 0, 0, kSrcCopy);
  int slice = std::min(titleWidth, w) - 2 * capWidth;
  // An even picture width leaves no middle column, and a window narrower than the picture makes
  // the value negative; the step must stay positive or the loop would not advance. With a picture
  // of 200 and w of 280, four slices of 20 fill 100 to 180.
  if (slice <= 0) slice = 20;
  for (int px = capWidth; px < w - capWidth; px += slice) {
    BitBlt(dc, px, 0, std::min(slice, w - capWidth - px), titleHeight, *titleDc, capWidth, 0, kSrcCopy);
  }
  BitBlt(dc, w - capWidth, 0, capWidth, titleHeight, *titleDc, titleWidth - capWidth, 0, kSrcCopy);
  if (!withButtons) return;
  for (CPushButton* b : {logoButton, minimizeButton, closeButton}) {
    if (b && b->painted) b->repaint();
  }
}

void CSkinWindow::Render() {
  // Geometry: the handle reaches the tree once; the bitmap and shape follow the client size.
  if (hwnd && root->hwnd != hwnd) root->setWindow(hwnd);
  if (hwnd) {
    Rect r;
    if (GetClientRect(hwnd, &r) == 0) {
      width = r.width();
      height = r.height();
    }
  }
  if (width != lastRegionWidth || height != lastRegionHeight) {
    // The size is at least 1 by 1 even when the client area is empty.
    offscreen.Create(std::max(1, width), std::max(1, height));
    lastRegionWidth = width;
    lastRegionHeight = height;
    int ellipse = titleHeight > 0 ? 20 : 6;
    if (hwnd) SetWindowRoundShape(hwnd, width + 1, height + 1, ellipse, ellipse);
  }
  Dc& dc = offscreenDc;
  if (!frame) {
    // The root panel's own brush goes before the window's; with neither, the old background stays
    // in the bitmap.
    const Brush* b = root->brush ? root->brush : windowBrush;
    if (b) {
      FillRect(dc, Rect{frameBorder, frameBorder + titleHeight, width - frameBorder, height - frameBorder}, *b);
    }
  }
  renderTitleBar(false);
  if (frame) {
    tileFrameCentre(frame.get(), dc, 0, titleHeight, width, height, 0);
    drawFrameBorder(frame.get(), dc, 0, titleHeight, width, height, 0);
  }
  // Controls come last because they are drawn over the background, title bar and frame, which is
  // also why the title bar above was drawn without its buttons.
  root->Paint(dc, 0, 0, width, height, 0, 0);
  root->painted = 1;
  if (hwnd) InvalidateRect(hwnd, nullptr);
}

}  // namespace zolu
