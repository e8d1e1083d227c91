// The toolkit's buttons: CPushButton (two separate face pictures and an optional caption),
// CImageButton (one frame of a strip of equal frames) and its forms CStateButton (cycles
// through states), CBlinkButton (alternates frames on a timer) and CTextButton (a text on
// nine-slice faces). Only a release while the pointer is still inside counts as a click;
// the delegate is called after the button has been repainted.
#pragma once
#include <cstdint>
#include <memory>

#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"
#include "ui/toolkit/skin_images.h"

namespace zolu {

constexpr int kCaptionCapacity = 64;
constexpr int kTextButtonCapacity = 255;

class CPushButton : public CControl {
 public:
  CPushButton(CControl* parent, int x, int y, int positionAnchors, const SkinImage* upPicture,
              const SkinImage* downPicture, CDelegate* delegate);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  void setCaption(const char* text);

  int inside = 0;
  int drawnPressed = 0;
  CDelegate* delegate = nullptr;
  const Dc* upDc = nullptr;
  const Dc* downDc = nullptr;
  int toggleState = 0;
  intptr_t clickValue = 0;
  char caption[kCaptionCapacity + 1] = {};
  int captionLength = 0;
};

class CImageButton : public CControl {
 public:
  CImageButton(CControl* parent, int x, int y, int positionAnchors, const SkinImage* stripPicture,
               CDelegate* delegate, int frameCount);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  virtual void SetFrame(int index);
  virtual int GetFrame();
  virtual void OnClicked() {}

  int frameCount = 1;
  int currentFrame = 0;
  const Dc* stripDc = nullptr;
  Size pictureSize;
  intptr_t clickValue = 0;
  CDelegate* delegate = nullptr;
  int inside = 0;
  int pressed = 0;

 protected:
  // Draws the icon strip sunk by p pixels, as a pressed face shows it.
  void drawIcon(Dc& dc, int left, int top, int iconWidth, int iconHeight, int p);
};

class CStateButton : public CImageButton {
 public:
  using CImageButton::CImageButton;
  int GetFrame() override;
  void OnClicked() override;
  void setIndex(int index);

  int stateIndex = 0;
  int stateStep = 1;
  int stateCount = 2;
};

class CBlinkButton : public CImageButton {
 public:
  static constexpr uint32_t kBlinkPeriodMs = 800;
  CBlinkButton(CControl* parent, int x, int y, int positionAnchors, const SkinImage* stripPicture,
               CDelegate* delegate, int frameCount);
  ~CBlinkButton() override;
  int GetFrame() override;
  // One timer tick: the next frame of the blink when blinking.
  void advanceBlink();

  int blinking = 0;
  uint32_t timerPeriod = 0;

 private:
  uintptr_t timerId_ = 0;
};

class CTextButton : public CImageButton {
 public:
  CTextButton(CControl* parent, int x, int y, int width, int height, int positionAnchors, const char* text,
              const SkinImage* upFramePicture, const SkinImage* downFramePicture, int border, CDelegate* delegate);
  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  void setText(const char* text, bool repaintNow);

  char text[kTextButtonCapacity + 1] = {};
  int textLength = 0;
  unsigned format = 0x25;
  std::unique_ptr<FrameImage> upFrame, downFrame;
  // What lay under the button, for faces without a picture.
  Bitmap savedBackground;
  Dc savedDc{&savedBackground};
  bool backgroundSaved = false;
};

}  // namespace zolu
