/*
 * Turns keys, clipboard text and wheel turns into changes of a text buffer with a caret and a
 * selection. An edit runs in a fixed order: takeSnapshot(), the change itself, settle() to wrap
 * the text again and let the change delegate object, then finish() to bring caret, scrolling and
 * picture up to date. The one snapshot serves both a refused change and undo, so it must be taken
 * before the first byte moves.
 */
#include "ui/toolkit/edit_box.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/toolkit/scroll_bar.h"

namespace zolu {
namespace {

// The line table grows more slowly than the text: 400 bytes get 100 lines, 1024 get 128 and 16384
// get 1024.
int EditLineCapacity(int capacity) {
  if (capacity < 100) return capacity;
  if (capacity < 1024) return capacity / 4;
  if (capacity <= 16383) return capacity / 8;
  return capacity / 16;
}

// Of the codes below 32, only 1, 3, 8, 9, 22, 24 and 26 pass. Return (13) is ignored as a
// character; shift+return makes a new line on key down.
bool IgnoredCharacter(int c) {
  return c == 0 || c == 2 || (c >= 4 && c <= 7) || (c >= 10 && c <= 21) || c == 23 || c == 25 || (c >= 27 && c <= 31);
}

}  // namespace

CEditBox::CEditBox(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_, int rightMargin_,
                   int bottomMargin_, int capacity_)
    : CTextView(parent_, positionAnchors_, x_, y_, sizeAnchors_, rightMargin_, bottomMargin_, 0) {
  allocate(capacity_, std::max(1, EditLineCapacity(capacity_)));
  // From 0x100000 bytes up there is no snapshot, so undo does nothing and a refused change stays
  // in the text.
  if (capacity < 0x100000) snapshot.assign(static_cast<size_t>(capacity) + 2, 0);
  options = kTvFitLines;
}

CEditBox::~CEditBox() = default;

void CEditBox::onScroll(intptr_t value) {
  scrollOffset = static_cast<int>(value);
  repaint();
}

void CEditBox::attachScrollBar(const SkinImage* thumbPicture) {
  scrollDelegate = std::make_unique<CMethodDelegate<CEditBox>>(this, &CEditBox::onScroll);
  scrollBar = new CScrollBar(this, kPosFromRight, 2, 3, kSizeRightFromParent | kSizeBottomFromParent, 3, 3, false,
                             thumbPicture, scrollDelegate.get());
  // The text gives up the thumb's width plus 1, so the old wrapping no longer holds. As the text
  // can now scroll, it need not fit the box.
  rightReserve = scrollBar->thumbWidth() + 1;
  options &= ~kTvFitLines;
  wrapped_ = false;
}

void CEditBox::takeSnapshot() {
  if (snapshot.empty()) return;
  std::memcpy(snapshot.data(), text.data(), static_cast<size_t>(textLength));
  snapshotLength = textLength;
  snapshotCaret = caret;
  snapshotCaretLine = caretLine;
  snapshotSelectionStart = selectionStart;
  snapshotSelectionEnd = selectionEnd;
  snapshotSelectionActive = selectionActive;
}

// The current text is not saved in turn, so a second undo changes nothing. The terminator is
// written anew because the snapshot leaves it out.
void CEditBox::restoreSnapshot() {
  if (snapshot.empty()) return;
  std::memcpy(text.data(), snapshot.data(), static_cast<size_t>(snapshotLength));
  textLength = snapshotLength;
  text[textLength] = 0;
  caret = std::min(snapshotCaret, textLength);
  caretLine = snapshotCaretLine;
  selectionStart = std::min(snapshotSelectionStart, textLength);
  selectionEnd = std::min(snapshotSelectionEnd, textLength);
  selectionActive = snapshotSelectionActive;
  wrapped_ = false;
  wrapFit(0);
}

void CEditBox::deleteRange(int from, int to) {
  from = std::clamp(from, 0, textLength);
  to = std::clamp(to, from, textLength);
  if (to == from) return;
  std::memmove(text.data() + from, text.data() + to, static_cast<size_t>(textLength - to));
  textLength -= to - from;
  text[textLength] = 0;
  caret = from;
}

bool CEditBox::deleteSelection() {
  if (!selectionActive) return false;
  deleteRange(selectionStart, selectionEnd);
  selectionActive = 0;
  selectionStart = selectionEnd = caret;
  return true;
}

// Inserts all the bytes or none. capacity leaves out the terminator, so the buffer needs at least
// one byte more.
bool CEditBox::insertBytes(const char* bytes, int n) {
  if (n <= 0 || textLength + n > capacity) return false;
  std::memmove(text.data() + caret + n, text.data() + caret, static_cast<size_t>(textLength - caret));
  std::memcpy(text.data() + caret, bytes, static_cast<size_t>(n));
  textLength += n;
  text[textLength] = 0;
  caret += n;
  return true;
}

bool CEditBox::settle(int fromLine, int previousCaretLine, int previousScroll) {
  if (wrapFit(fromLine) < 0) {
    // The text no longer fits the box with any font: the change is taken back.
    restoreSnapshot();
    return false;
  }
  if (changeDelegate) {
    // The delegate sees the change already made and refuses it with a negative result. The record
    // lives on the stack, so its address is good only during the call.
    EditChange change{this, previousCaretLine, previousScroll, 1, 0};
    changeDelegate->Invoke(reinterpret_cast<intptr_t>(&change));
    if (change.result < 0) {
      restoreSnapshot();
      return false;
    }
  }
  return true;
}

void CEditBox::finish(bool changed, int previousLine) {
  caretLine = lineOf(caret);
  // The pixel column is kept only when a caret move changed the line, so a run of such moves holds
  // to the x it began with.
  if (caretLine == previousLine || !caretMoved) caretPixelX = pixelXOf(caret);
  caretMoved = 0;
  scrollCaretIntoView();
  clampScroll();
  updateScrollBar();
  if (changed) repaint();
}

int CEditBox::copySelection() {
  // What a masked box holds is not for the clipboard (a password, say).
  if (options & kTvMasked) return 0;
  const char* start;
  int n = selectedText(&start);
  if (n <= 0) return 0;
  return SetClipboardText(start, n) == 0 ? n : -1;
}

int CEditBox::paste() {
  if (options & kTvReadOnly) return 0;
  if (!wrapped_) relayout();
  int line = caretLine, scroll = scrollOffset;
  takeSnapshot();
  deleteSelection();
  std::string clip;
  // A clip that does not fit is left out whole, yet the selection is already gone; undo brings it
  // back.
  if (GetClipboardText(&clip) > 0 && textLength + static_cast<int>(clip.size()) <= capacity) {
    insertBytes(clip.data(), static_cast<int>(clip.size()));
  }
  settle(std::min(line, lineOf(caret)), line, scroll);
  finish(true, line);
  return 0;
}

int CEditBox::cut() {
  // A masked box refuses because copySelection() would copy nothing and the text would be lost.
  if (options & (kTvReadOnly | kTvMasked)) return 0;
  if (!selectionActive) return 0;
  if (!wrapped_) relayout();
  int line = caretLine, scroll = scrollOffset;
  copySelection();
  takeSnapshot();
  deleteSelection();
  settle(lineOf(caret), line, scroll);
  finish(true, line);
  return 0;
}

// Does not go through settle(), so the change delegate is not told.
int CEditBox::undo() {
  if (snapshot.empty()) return 0;
  int line = caretLine;
  restoreSnapshot();
  finish(true, line);
  return 0;
}

int CEditBox::OnKey(uint32_t code, int key, intptr_t) {
  if (has(kCsCaptured) || !has(kCsVisible)) return 0;
  uint32_t previousEvent = lastKeyEvent;
  lastKeyEvent = code;
  // The hot key: a fresh key down calls the delegate; the rest of that key is swallowed.
  // Only control characters are taken as the hot key's character event.
  if (!selecting && hotKeyDelegate && hotKeyCode && key == hotKeyCode) {
    if (code == kWmKeyDown) {
      // Auto-repeat sends key downs with no key up between them, so one press makes one call.
      if (previousEvent == kWmKeyUp) hotKeyDelegate->Invoke(reinterpret_cast<intptr_t>(this));
      return kHandled;
    }
    // From 32 up, key codes and characters overlap: 0x70 is F1 as a key but the letter p as a
    // character.
    if (code == kWmKeyUp || (code == kWmChar && hotKeyCode < 32)) return kHandled;
  }
  if (!wrapped_) relayout();
  int line = caretLine, scroll = scrollOffset;
  bool readOnly = (options & kTvReadOnly) != 0;
  if (code == kWmKeyDown) {
    bool shift = GetKeyState(kVkShift) < 0;
    if (key == kVkShift) {
      selecting = 1;
      // An existing selection keeps its anchor, so pressing shift again extends it.
      if (!selectionActive) selectionAnchor = caret;
      return kHandled;
    }
    if (key == kVkReturn && shift && !readOnly) {
      takeSnapshot();
      deleteSelection();
      // A new line only while there is a line left for it.
      if (caretLine + 1 < lineLimit && insertBytes("\r\n", 2)) settle(line, line, scroll);
      finish(true, line);
      return kHandled;
    }
    if (key == kVkInsert && shift) {
      paste();
      return kHandled;
    }
    if (key == kVkDelete) {
      if (readOnly) return kHandled;
      takeSnapshot();
      if (!deleteSelection()) deleteRange(caret, nextOffset(caret));
      settle(line, line, scroll);
      finish(true, line);
      return kHandled;
    }
    if (moveCaretByKey(key)) {
      if (selecting) {
        setSelection(selectionAnchor, caret, false);
      } else {
        selectionActive = 0;
      }
      finish(true, line);
      return kHandled;
    }
    return 0;
  }
  if (code == kWmKeyUp) {
    if (key == kVkShift) selecting = 0;
    return 0;
  }
  if (code != kWmChar) return 0;
  selecting = 0;
  int c = key & 0xFF;
  if (IgnoredCharacter(c)) return 0;
  // Select all and copy still work in a read-only box; tab passes here only to be returned
  // unhandled below.
  if (readOnly && c != 1 && c != 3 && c != 9) return 0;
  switch (c) {
    case 1:
      selectionAnchor = 0;
      setSelection(0, -1, true);
      return kHandled;
    case 3:
      copySelection();
      return kHandled;
    case 22:
      paste();
      return kHandled;
    case 24:
      cut();
      return kHandled;
    case 26:
      undo();
      return kHandled;
    case 9:
      if (readOnly) return 0;
      break;
    default:
      break;
  }
  takeSnapshot();
  if (c == 8) {
    if (!deleteSelection()) {
      int from = previousOffset(caret);
      deleteRange(from, caret);
    }
  } else {
    deleteSelection();
    if (c == '\r') {
      if (caretLine + 1 < lineLimit) insertBytes("\r\n", 2);
    } else {
      char ch = static_cast<char>(c);
      insertBytes(&ch, 1);
    }
  }
  selectionActive = 0;
  settle(std::min(line, lineOf(caret)), line, scroll);
  finish(true, line);
  return kHandled;
}

int CEditBox::OnMouse(uint32_t code, int px, int py, int extra) {
  if (code == kWmMouseWheel) {
    if (!wrapped_) relayout();
    int step = lineStep();
    // One wheel notch is 120: extra = 240 with a step of 16 scrolls up by 32. The division comes
    // first, so less than a notch moves nothing.
    scrollOffset -= extra / 120 * step;
    clampScroll();
    updateScrollBar();
    repaint();
    return kHandled;
  }
  return CTextView::OnMouse(code, px, py, extra);
}

}  // namespace zolu
