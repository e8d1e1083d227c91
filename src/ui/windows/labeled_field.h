// CLabeledField: an edit box in a "tFrame.gif" frame with an optional label, the form of
// every text field of the settings pages and the phone book dialogs. CDeviceField adds the
// small "v" button that opens a device choice.
#pragma once
#include <memory>

#include "ui/toolkit/buttons.h"
#include "ui/toolkit/delegate.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/label.h"

namespace zolu {

// Layout kinds: where the label sits.
constexpr int kLabelNone = 0;
constexpr int kLabelOnTop = 1;
constexpr int kLabelAtLeft = 2;

class CLabeledField : public CPanel {
 public:
  CLabeledField(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
                const char* label, int labelSize, int layoutKind, int capacity);

  // The field's text (NUL-terminated copy, at most size - 1 bytes); returns its length.
  int text(char* out, int size) const;
  void setText(const char* text);
  // Focus on the edit box with its whole text selected (a failed check points there).
  void selectAll();

  CLabel* label = nullptr;
  CFramePanel* frame = nullptr;
  CEditBox* edit = nullptr;
};

class CDeviceField : public CLabeledField {
 public:
  CDeviceField(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
               const char* label, int capacity, CDelegate* choose);

  CTextButton* chooseButton = nullptr;
};

}  // namespace zolu
