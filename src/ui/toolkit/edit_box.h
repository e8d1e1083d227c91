// CEditBox: a text view that can be edited, with a one-step undo, the clipboard, a hot key
// and a change hook that may reject a change.
#pragma once
#include <vector>

#include "ui/toolkit/text_view.h"

namespace zolu {

class CEditBox;

// What the change delegate receives (as a pointer) after every modification; a negative
// result undoes the modification.
struct EditChange {
  CEditBox* box = nullptr;
  int previousCaretLine = 0;
  int previousScrollOffset = 0;
  int modified = 0;
  int result = 0;
};

class CEditBox : public CTextView {
 public:
  CEditBox(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
           int capacity);
  ~CEditBox() override;
  int OnKey(uint32_t code, int keyOrChar, intptr_t keyData) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;

  // A vertical scroll bar at the right edge; the text keeps clear of it.
  void attachScrollBar(const SkinImage* thumbPicture);
  // The clipboard operations of the keys, for menus and tests.
  int copySelection();
  int paste();
  int cut();
  int undo();

  std::unique_ptr<CDelegate> scrollDelegate;
  std::vector<char> snapshot;  // capacity + 2; empty for huge boxes
  int snapshotLength = 0, snapshotCaret = 0, snapshotCaretLine = 0;
  int snapshotSelectionStart = 0, snapshotSelectionEnd = 0;
  uint8_t snapshotSelectionActive = 0;
  uint32_t lastKeyEvent = kWmKeyUp;
  CDelegate* hotKeyDelegate = nullptr;
  CDelegate* changeDelegate = nullptr;
  int hotKeyCode = 0;

 private:
  void takeSnapshot();
  void restoreSnapshot();
  void deleteRange(int from, int to);
  bool deleteSelection();
  bool insertBytes(const char* bytes, int n);
  // Re-wraps after a change; restores the snapshot when the text no longer fits, then asks
  // the change delegate. Returns true when the change stands.
  bool settle(int fromLine, int previousCaretLine, int previousScroll);
  void finish(bool changed, int previousLine);
  void onScroll(intptr_t value);
};

}  // namespace zolu
