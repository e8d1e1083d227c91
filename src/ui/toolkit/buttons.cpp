/*
 * Draws the buttons and turns mouse messages into clicks. Both OnMouse methods go through
 * ButtonMouse, which tracks the press in inside and kCsCaptured, runs the button's own click work,
 * repaints and then calls the delegate. CImageButton::Paint asks the virtual GetFrame which part
 * of the strip to show, so a derived button can change just that choice or what a click does;
 * CTextButton paints itself but still uses GetFrame to tell pressed from released. Blinking is
 * driven by a timer callback that finds its button through a shared map.
 */
#include "ui/toolkit/buttons.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gfx/draw.h"
#include "platform/gfx/text.h"
#include "ui/toolkit/app_resources.h"

namespace zolu {
namespace {

// The press / drag / release logic every button shares. setInside mirrors the pointer
// state into the face; click runs the button's own click work before the repaint.
template <class SetInside, class Click>
int ButtonMouse(CControl* b, int& inside, uint32_t code, int x, int y, SetInside setInside, Click click,
                CDelegate* delegate, intptr_t value) {
  b->mark(kCsHover);
  switch (code) {
    case kWmLButtonDown:
    case kWmLButtonDblClk:
      b->setFocus();
      b->setCapture(true);
      b->mark(kCsCaptured);
      inside = 1;
      setInside(1);
      return b->repaint() | kTookCapture;
    case kWmMouseMove: {
      if (!b->has(kCsCaptured)) return 0;
      // Capture keeps moves coming after the pointer has left, so the face can rise and sink again
      // before the release. Comparing with inside limits repaints to actual crossings.
      int now = (x >= 0 && x <= b->width && y >= 0 && y <= b->height && b->has(kCsVisible)) ? 1 : 0;
      if (now == inside) return kHandled;
      inside = now;
      setInside(now);
      return b->repaint() | kHandled;
    }
    case kWmLButtonUp: {
      if (!b->has(kCsCaptured)) return kHandled;
      b->setCapture(false);
      b->unmark(kCsCaptured);
      // The answer is taken before inside is cleared, which has to happen before the repaint so
      // that the face is drawn released.
      bool clicked = inside && b->has(kCsVisible);
      inside = 0;
      setInside(0);
      if (!clicked) {
        b->repaint();
        return kReleasedCapture;
      }
      // Click work comes first so that the repaint already shows its result, such as the next
      // state of a CStateButton.
      click();
      int r = b->repaint() | kReleasedCapture;
      // The delegate may close the window and free the button; nothing of it is used after.
      if (delegate) delegate->Invoke(value);
      return r;
    }
    default:
      return 0;
  }
}

std::map<uintptr_t, CBlinkButton*>& BlinkButtons() {
  static std::map<uintptr_t, CBlinkButton*> buttons;
  return buttons;
}

void BlinkTimerProc(Hwnd, uint32_t, uintptr_t id, uint32_t) {
  if (appShuttingDown) return;
  auto it = BlinkButtons().find(id);
  // An id without an entry is ignored, as a tick may still arrive after its button has gone.
  if (it != BlinkButtons().end()) it->second->advanceBlink();
}

}  // namespace

// ---- CPushButton ----

CPushButton::CPushButton(CControl* parent_, int x_, int y_, int positionAnchors_, const SkinImage* up,
                         const SkinImage* down, CDelegate* delegate_)
    : CControl(parent_, positionAnchors_, x_, y_, kSizeFixed, 0, 0), delegate(delegate_) {
  farEdge = 1;
  Size s;
  if (describeSkinImage(up, &upDc, &s) < 0) upDc = nullptr;
  if (describeSkinImage(down, &downDc, nullptr) < 0) downDc = nullptr;
  // The released face alone sets the size; the base class was given 0 by 0, so the position is
  // laid out once the size is known.
  width = s.cx;
  height = s.cy;
  layoutPosition();
}

void CPushButton::setCaption(const char* t) {
  int n = t ? static_cast<int>(std::strlen(t)) : 0;
  captionLength = std::min(n, kCaptionCapacity);
  if (captionLength) std::memcpy(caption, t, static_cast<size_t>(captionLength));
  caption[captionLength] = 0;
}

int CPushButton::Paint(Dc& dc, int left, int top, int right, int bottom, int hl, int ht) {
  if (!has(kCsVisible)) return -1;
  int h = bottom - top - ht;
  if (h < 0) return -2;
  // left and top are the visible corner, hl and ht the parts hidden before it. The caption uses
  // the whole button's rectangle so that it does not shift when partly hidden: left 10, hl 4 and
  // width 50 give 6 to 56.
  Rect text{left - hl, top - ht, left - hl + width, top - ht + height};
  if (has(kCsCaptured) && inside) {
    drawnPressed = 1;
    if (downDc) {
      BitBlt(dc, left, top, right - left, h, *downDc, hl, ht, kSrcCopy);
    } else if (upDc) {
      // Without a pressed face the released one sinks by a pixel.
      BitBlt(dc, left + 1, top + 1, right - left - 1, h - 1, *upDc, hl, ht, kSrcCopy);
    }
    text = Rect{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
  } else {
    drawnPressed = 0;
    if (upDc) BitBlt(dc, left, top, right - left - hl, h, *upDc, hl, ht, kSrcCopy);
  }
  if (captionLength > 0) DrawText(dc, caption, captionLength, &text, 0x35);
  return 0;
}

int CPushButton::OnMouse(uint32_t code, int px, int py, int) {
  return ButtonMouse(
      this, inside, code, px, py, [](int) {}, [this] { toggleState ^= 1; }, delegate, clickValue);
}

// ---- CImageButton ----

CImageButton::CImageButton(CControl* parent_, int x_, int y_, int positionAnchors_, const SkinImage* strip,
                           CDelegate* delegate_, int frameCount_)
    : CControl(parent_, positionAnchors_, x_, y_, kSizeFixed, 0, 0),
      frameCount(std::max(1, frameCount_)),
      delegate(delegate_) {
  farEdge = 1;
  // By default the delegate receives the button's address, so one delegate can serve several
  // buttons and tell them apart.
  clickValue = reinterpret_cast<intptr_t>(this);
  if (describeSkinImage(strip, &stripDc, &pictureSize) < 0) stripDc = nullptr;
  // A strip 90 pixels wide with 3 frames gives a button 30 wide; frameCount is at least 1, so the
  // division is defined.
  width = pictureSize.cx / frameCount;
  height = pictureSize.cy;
  layoutPosition();
}

void CImageButton::SetFrame(int index) {
  currentFrame = index;
  if (painted) repaint();
}

int CImageButton::GetFrame() { return pressed; }

void CImageButton::drawIcon(Dc& dc, int left, int top, int iconWidth, int iconHeight, int p) {
  if (icon) drawStrip(icon.get(), dc, left + p, top + p, iconWidth, iconHeight, 0, 0, p);
}

int CImageButton::Paint(Dc& dc, int left, int top, int right, int bottom, int hl, int ht) {
  if (!has(kCsVisible)) return -1;
  int h = bottom - (top + ht);
  if (h < 0) return -2;
  int frame = GetFrame();
  currentFrame = frame;
  if (stripDc) BitBlt(dc, left, top, right - left, h, *stripDc, hl + frame * width, ht, kSrcCopy);
  drawIcon(dc, left - hl, top - ht, width, height, frame ? 1 : 0);
  return 0;
}

int CImageButton::OnMouse(uint32_t code, int px, int py, int) {
  return ButtonMouse(
      this, inside, code, px, py, [this](int now) { pressed = now; }, [this] { OnClicked(); }, delegate,
      clickValue);
}

// ---- CStateButton ----

int CStateButton::GetFrame() { return (stateStep * stateIndex + pressed) % std::max(1, frameCount); }

void CStateButton::OnClicked() {
  ++stateIndex;
  if (stateIndex >= stateCount) stateIndex = 0;
}

void CStateButton::setIndex(int index) {
  stateIndex = index;
  // With a step of 2, state 1 starts at frame 2 and its pressed face is frame 3.
  currentFrame = index * stateStep + pressed;
  if (painted) repaint();
}

// ---- CBlinkButton ----

CBlinkButton::CBlinkButton(CControl* parent_, int x_, int y_, int positionAnchors_, const SkinImage* strip,
                           CDelegate* delegate_, int frameCount_)
    : CImageButton(parent_, x_, y_, positionAnchors_, strip, delegate_, frameCount_) {
  timerPeriod = kBlinkPeriodMs;
  // The timer belongs to no window, so its id is the only link back to the button. It runs for the
  // button's whole life; blinking decides whether a tick does anything.
  timerId_ = SetTimer(0, 0, timerPeriod, BlinkTimerProc);
  if (timerId_) BlinkButtons()[timerId_] = this;
}

CBlinkButton::~CBlinkButton() {
  // Both steps are needed: the map holds a bare pointer that a later tick would otherwise follow.
  if (timerId_) {
    KillTimer(0, timerId_);
    BlinkButtons().erase(timerId_);
  }
}

int CBlinkButton::GetFrame() { return blinking ? currentFrame : pressed; }

void CBlinkButton::advanceBlink() {
  if (!blinking) return;
  if (frameCount == 3) {
    // Three frames alternate between 0 and 2, leaving out frame 1, the pressed face.
    currentFrame = currentFrame == 2 ? 0 : 2;
  } else {
    // From 0, a strip of five runs 0, 1, 2, 3, 4, 2, 3, 4.
    ++currentFrame;
    // Frames 2 .. count - 1 cycle; a strip of fewer frames cycles through all of them.
    if (currentFrame >= frameCount) currentFrame = frameCount > 2 ? 2 : 0;
  }
  repaint();
}

// ---- CTextButton ----

CTextButton::CTextButton(CControl* parent_, int x_, int y_, int w, int h, int positionAnchors_, const char* t,
                         const SkinImage* upPicture, const SkinImage* downPicture, int border, CDelegate* delegate_)
    : CImageButton(parent_, x_, y_, positionAnchors_, nullptr, delegate_, 2) {
  fillBackground = 1;
  width = w;
  height = h;
  if (upPicture) upFrame = std::make_unique<FrameImage>(upPicture, border, border, 1);
  if (downPicture) downFrame = std::make_unique<FrameImage>(downPicture, border, border, 1);
  if (upFrame) upFrame->mode = 1;
  if (downFrame) downFrame->mode = 1;
  setText(t, false);
  layoutPosition();
}

void CTextButton::setText(const char* t, bool repaintNow) {
  int n = t ? static_cast<int>(std::strlen(t)) : 0;
  textLength = std::min(n, kTextButtonCapacity);
  if (textLength) std::memcpy(text, t, static_cast<size_t>(textLength));
  text[textLength] = 0;
  if (repaintNow) repaint();
}

int CTextButton::Paint(Dc& dc, int left, int top, int right, int bottom, int hl, int ht) {
  if (!has(kCsVisible)) return -1;
  int p = GetFrame();
  Rect whole{left - hl, top - ht, left - hl + width, top - ht + height};
  bool upOk = upFrame && upFrame->valid(), downOk = downFrame && downFrame->valid();
  if (!upOk || !downOk) {
    // A face without a picture is drawn over a copy of what lay under the button.
    if (!backgroundSaved && dc.bitmap()) {
      // Taken once, at the first paint that needs it, before the button has drawn here; a later
      // copy would contain the button's own text.
      savedBackground.Create(std::max(1, width), std::max(1, height));
      BitBlt(savedDc, 0, 0, width, height, dc, whole.left, whole.top, kSrcCopy);
      backgroundSaved = true;
    }
    // Putting the copy back first removes the previous text and icon.
    if (backgroundSaved) BitBlt(dc, whole.left, whole.top, width, height, savedDc, 0, 0, kSrcCopy);
  }
  Rect textRect;
  if (p) {
    if (downOk) {
      tileFrameCentre(downFrame.get(), dc, whole.left, whole.top, whole.right, whole.bottom, 0);
      drawFrameBorder(downFrame.get(), dc, whole.left, whole.top, whole.right, whole.bottom, 0);
    }
    // Each edge lies one pixel further right and down than in the released face, so the text sinks
    // without changing size.
    textRect = Rect{whole.left + 5, whole.top + 5, whole.right - 3, whole.bottom - 3};
  } else {
    if (upOk) {
      tileFrameCentre(upFrame.get(), dc, whole.left, whole.top, whole.right, whole.bottom, 0);
      drawFrameBorder(upFrame.get(), dc, whole.left, whole.top, whole.right, whole.bottom, 0);
    }
    textRect = Rect{whole.left + 4, whole.top + 4, whole.right - 4, whole.bottom - 4};
  }
  (void)right;
  (void)bottom;
  if (textLength > 0) DrawText(dc, text, textLength, &textRect, format);
  drawIcon(dc, whole.left, whole.top, width, height, p ? 1 : 0);
  return 0;
}

}  // namespace zolu
