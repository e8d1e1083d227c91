// CTextView: multi-line word-wrapped text with mouse and keyboard selection, a grey prompt
// prefix and clickable links. Character widths are measured once per font into a table, so
// wrapping and hit testing never ask the font again. CEditBox (edit_box.h) adds editing.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/toolkit/control.h"
#include "ui/toolkit/delegate.h"

namespace zolu {

class CScrollBar;

// Options.
constexpr uint32_t kTvFitLines = 0x01;     // limit the lines to what fits in the height
constexpr uint32_t kTvNoFocusSelect = 0x02;
constexpr uint32_t kTvIgnoreMouse = 0x04;  // with 0x02: the mouse is ignored
constexpr uint32_t kTvReadOnly = 0x08;
constexpr uint32_t kTvMasked = 0x20;
constexpr uint32_t kTvAutoFit = 0x40;

constexpr ColorRef kPromptColor = 0x787878;
constexpr ColorRef kLinkColor = 0xAA0000;

struct LineEntry {
  int32_t start = 0;
  int16_t length = 0;  // -1 in the terminator entry
  int16_t width = 0;
};

class CTextView : public CControl {
 public:
  CTextView(CControl* parent, int positionAnchors, int x, int y, int sizeAnchors, int rightMargin, int bottomMargin,
            int capacity = 4095);
  // The fixed-text form of list items: no parent, a buffer of exactly prefix + text.
  CTextView(const char* text, int length, int prefixLength, const char* prefix);

  int Paint(Dc& dc, int left, int top, int right, int bottom, int hiddenLeft, int hiddenTop) override;
  int OnKey(uint32_t code, int keyOrChar, intptr_t keyData) override;
  int OnMouse(uint32_t code, int x, int y, int extra) override;
  void OnParentResize(int parentWidth, int parentHeight) override;

  void setText(const char* text, int length);
  void setSelection(int from, int to, bool repaintNow);
  void setOptions(uint32_t bits);
  // The selected bytes: length, and *start pointing at them.
  int selectedText(const char** start) const;
  const char* textData() const { return text.data(); }
  int length() const { return textLength; }

  // Measures (when the font changed) and wraps from the start; -1 when it does not fit.
  int relayout();
  int wrap(int fromLine);
  // Wrap with the auto-fit font choice; -1 when no font lets the text fit.
  int wrapFit(int fromLine);
  int lineOf(int offset) const;
  // Offset for a point in content coordinates; *pixelX gets the x of that offset.
  int hitTest(int px, int contentY, int* pixelX) const;
  int pixelXOf(int offset) const;
  int lineStep() const { return lineHeight + 2; }
  int contentHeight() const { return lineCount * lineStep(); }
  // Where a link starting at offset i ends, or -1 when no link starts there.
  int linkEndAt(int i) const;
  // The link containing offset, as [*start, end); -1 when there is none.
  int linkAround(int offset, int* start) const;
  Font* currentFont() const;

  uint8_t selecting = 0;
  CScrollBar* scrollBar = nullptr;
  Font* textFont = nullptr;  // null: the inherited font
  uint8_t whiteBackground = 1;
  int largestFontIndex = 2;
  int linkDetection = 0;
  int currentFontIndex = -1;
  int promptLength = 0;
  int selectionAnchor = 0;
  int lineHeight = 0;
  int lastWrapWidth = -1;
  int rightReserve = 0;
  int lineCount = 0;
  int textLength = 0;
  int caretMoved = 0;
  uint8_t selectionActive = 0;
  int caret = 0;
  int caretPixelX = 0;
  int scrollRequest = 0;
  int caretLine = 0;
  int firstVisibleLine = 0;
  uint32_t options = kTvFitLines;
  uint8_t maskChar = '*';
  char maskBuffer[1024] = {};
  int charWidths[256] = {};
  int lineLimit = 0;
  int lineCapacity = 0;
  int capacity = 0;
  std::vector<char> text;  // capacity + 2
  int linkPressed = 0;
  int linkPressOffset = 0;
  int pressedLinkStart = -1;
  int selectionStart = 0, selectionEnd = 0;
  std::vector<LineEntry> lines;  // lineCapacity + 1

 protected:
  // The caret moved by a navigation key (shared with the edit box); true when handled.
  bool moveCaretByKey(int key);
  // Scroll so that the caret line is visible; returns the distance asked for.
  int scrollCaretIntoView();
  void clampScroll();
  void updateScrollBar();
  void measure(Font* font);
  void allocate(int capacityChars, int lineCapacityLines);
  int nextOffset(int offset) const;
  int previousOffset(int offset) const;

  Font* measuredFont_ = nullptr;
  uint8_t measuredMasked_ = 0;
  bool wrapped_ = false;
};

}  // namespace zolu
