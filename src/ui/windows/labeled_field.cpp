/*
 * Builds a text field from nested controls: the panel holds the label and the frame, and the frame
 * holds the edit box. Text is read and set through the edit box, which keeps the only copy. The
 * device variant reuses this form, makes the box read-only and gives it a button and a hot key
 * that share one delegate.
 */
#include "ui/windows/labeled_field.h"

#include <cstring>

#include "ui/toolkit/skin_images.h"

namespace zolu {

CLabeledField::CLabeledField(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin,
                             int bottomMargin, const char* labelText, int labelSize, int layoutKind, int capacity)
    : CPanel(parent, positionAnchors, x, y, sizeAnchors, rightMargin, bottomMargin) {
  const SkinImage* picture = &skinImages[kSkinTFrame];
  // labelSize is both the label's height and the frame's top, so the two do not overlap; with 14
  // the frame starts at y 14. At the left it serves as width and x in the same way.
  if (layoutKind == kLabelOnTop) {
    label = new CLabel(this, 0, 3, 0, kSizeRightFromParent, 3, labelSize, labelText);
    frame = new CFramePanel(this, 0, 0, labelSize, kSizeRightFromParent | kSizeBottomFromParent, 0, 0, 7, 6, picture);
  } else if (layoutKind == kLabelAtLeft) {
    label = new CLabel(this, 0, 0, 7, kSizeBottomFromParent, labelSize, 7, labelText);
    frame = new CFramePanel(this, 0, labelSize, 0, kSizeRightFromParent | kSizeBottomFromParent, 0, 0, 7, 6, picture);
  } else {
    // Here label stays null, and labelText and labelSize are ignored.
    frame = new CFramePanel(this, 0, 0, 0, kSizeRightFromParent | kSizeBottomFromParent, 0, 0, 7, 6, picture);
  }
  frame->composite = 1;
  edit = new CEditBox(frame, 0, 7, 7, kSizeRightFromParent | kSizeBottomFromParent, 7, 7, capacity);
  edit->whiteBackground = 0;
  edit->setOptions(kTvFitLines);
}

int CLabeledField::text(char* out, int size) const {
  if (size <= 0) return 0;
  int n = edit->length();
  // A 12-byte text with size 10 is cut to 9 bytes plus the NUL, and 9 is returned.
  if (n > size - 1) n = size - 1;
  std::memcpy(out, edit->textData(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

void CLabeledField::setText(const char* t) { edit->setText(t ? t : "", t ? static_cast<int>(std::strlen(t)) : 0); }

void CLabeledField::selectAll() {
  edit->setFocus();
  edit->setSelection(0, edit->length(), true);
}

CDeviceField::CDeviceField(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin,
                           int bottomMargin, const char* labelText, int capacity, CDelegate* choose)
    : CLabeledField(parent, positionAnchors, x, y, sizeAnchors, rightMargin, bottomMargin, labelText, 14, kLabelOnTop,
                    capacity) {
  // The 7 set by the base constructor plus the button's width of 16, so the text ends before the
  // button.
  edit->rightMargin = 23;
  edit->setOptions(kTvFitLines | kTvReadOnly);
  chooseButton = new CTextButton(frame, 7, 7, 16, 16, kPosFromRight | kPosFromBottom, "v", &skinImages[kSkinTFrame],
                                 &skinImages[kSkinTFrame], 4, choose);
  chooseButton->farEdge = 1;
  edit->hotKeyCode = 40;
  edit->hotKeyDelegate = choose;
}

}  // namespace zolu
