/*
 * Implements the rows of a list: one wraps a text view, the other hosts a panel of controls. The
 * list asks Layout for a row's height at a given width, then calls Paint with the visible part and
 * sends input to OnEvent in row coordinates. It steers focus, caret and selection through the bits
 * of Command, and the text row answers keys with extra bits when the caret leaves it.
 */
#include "ui/toolkit/list_items.h"

#include <algorithm>

#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/list_view.h"

namespace zolu {

// Read once, in the CTextItem constructor; a later change affects only rows created afterwards.
ColorRef inMessageColor = 0xD78A10;
ColorRef outMessageColor = 0x003482;

int CListItem::Command(int, intptr_t* out1, intptr_t*) {
  if (out1) *out1 = 0;
  return 0x8000;
}

int CListItem::OnEvent(uint32_t, int, int, int) { return 0x8200; }

int CListItem::GetSelection(int* start, int* end) {
  if (start) *start = 0;
  if (end) *end = 0;
  return 0;
}

// ---- CTextItem ----

CTextItem::CTextItem(int kind_, const char* prefix, int prefixLength, const char* body, int length_)
    : view(body ? body : "", body ? length_ : 0, prefix ? prefixLength : 0, prefix ? prefix : ""),
      kind(kind_),
      margin(kind_ == 2 ? 5 : 2),
      color(kind_ != 0 ? inMessageColor : outMessageColor) {
  view.setOptions(kTvReadOnly | 0x10);
  view.linkDetection = 1;
  view.whiteBackground = 0;
  view.setTextColor(color);
}

int CTextItem::Layout(int width, Dc* dc) {
  if (dc && dc->font()) view.textFont = dc->font();
  // The view first gets a height far above normal content so the wrapped text can be measured,
  // then shrinks to it. For kind 2 at width 200 the margin of 5 gives a view width of 190; content
  // of 28 pixels makes the row 38 high.
  view.width = std::max(0, width - 2 * margin);
  view.height = 30000;
  view.relayout();
  view.height = view.contentHeight();
  height = view.height + 2 * margin;
  return height;
}

int CTextItem::Relayout(int width, int) { return Layout(width, nullptr); }

void CTextItem::Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) {
  // offset is zero or negative. With top 3, offset -20 and margin 2 the view would start at -15;
  // drawing starts at 3, and the view is told that 18 pixels are hidden.
  int viewTop = top + offset + margin;
  int vt = std::max(viewTop, top);
  Rect r{left + margin, vt, right - margin, std::min(bottom, viewTop + view.height)};
  if (r.empty()) return;
  // Recomputed at each paint from the list's focus and from selected, which the list stores just
  // before calling here.
  if ((flags & kListFocusedFlag) && selected) {
    view.mark(kCsWindowActive);
  } else {
    view.unmark(kCsWindowActive);
  }
  ColorRef old = dc.SetTextColor(color);
  ClipScope clip(dc, r);
  view.Paint(dc, r.left, r.top, r.right, r.bottom, 0, vt - viewTop);
  dc.SetTextColor(old);
}

// The two queries return at once and ignore other bits. The remaining bits combine and are applied
// in this order, so clearing comes before a new selection or caret position.
int CTextItem::Command(int bits, intptr_t* out1, intptr_t* out2) {
  if (bits & kItemQueryScroll) return view.scrollRequest;
  if (bits & kItemQuerySelection) {
    const char* start;
    int n = view.selectedText(&start);
    if (out1) *out1 = n;
    if (out2) *out2 = reinterpret_cast<intptr_t>(start);
    return n;
  }
  if (bits & kItemClearSelection) view.setSelection(0, 0, false);
  if (bits & kItemLeaveFocus) {
    view.unmark(kCsFocused | kCsCaptured);
    view.selecting = 0;
  }
  if (bits & kItemTakeFocus) view.mark(kCsFocused);
  if (bits & kItemSelectOff) view.selecting = 0;
  if (bits & kItemSelectOn) {
    view.selecting = 1;
    // An existing selection keeps its anchor, so holding shift again extends it instead of
    // starting a new one.
    if (!view.selectionActive) view.selectionAnchor = view.caret;
  }
  if (bits & (kItemCaretStay | kItemCaretStart | kItemCaretEnd)) {
    if (bits & kItemCaretEnd) view.caret = view.length();
    if (bits & kItemCaretStart) view.caret = 0;
    view.caretLine = view.lineOf(view.caret);
    view.caretPixelX = view.pixelXOf(view.caret);
    view.mark(kCsFocused | kCsCaptured);
    return 0x41;
  }
  return 0;
}

int CTextItem::OnEvent(uint32_t code, int a, int b, int c) {
  if (code >= 0x100 && code <= 0x107) {
    int lastLine = view.lineCount - 1;
    int line = view.lineOf(view.caret);
    int r = view.OnKey(code, a, b);
    if (code == kWmKeyDown && a == kVkDown && line >= lastLine) r |= kItemLeftEnd;
    if (code == kWmKeyDown && a == kVkUp && line == 0) r |= kItemLeftStart;
    return r;
  }
  if (code >= 0x200 && code <= 0x208) return view.OnMouse(code, a - margin, b - margin, c);
  return 0;
}

int CTextItem::GetSelection(int* start, int* end) {
  int s = view.selectionActive ? view.selectionStart : 0;
  int e = view.selectionActive ? view.selectionEnd : 0;
  if (start) *start = s;
  if (end) *end = e;
  return e - s;
}

// ---- CPanelItem ----

CPanelItem::CPanelItem(int itemHeight) : panel(nullptr, 0, 0, 0, kSizeRightFromParent | kSizeBottomFromParent, 0, 0) {
  height = itemHeight;
}

// The panel is anchored to both far edges with zero margins, so it fills the row. The height stays
// as constructed, whatever the width.
int CPanelItem::Layout(int width, Dc*) {
  panel.OnParentResize(width, height);
  return height;
}

int CPanelItem::Relayout(int width, int) { return Layout(width, nullptr); }

void CPanelItem::Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) {
  // The panel has no parent and the row may be added before the list has a window, so the handle
  // is picked up when painting.
  if (list && panel.hwnd != list->hwnd) panel.setWindow(list->hwnd);
  if (flags & kListFocusedFlag) {
    panel.mark(kCsWindowActive, true);
  } else {
    panel.unmark(kCsWindowActive, true);
  }
  // Without a parent, the panel gets its place and target from the row. Its children are painted
  // directly, and offset shifts them when the row's top is scrolled out.
  panel.absX = left;
  panel.absY = top;
  panel.visibleWidth = right - left;
  panel.visibleHeight = bottom - top;
  panel.targetDc = &dc;
  for (CControl* c = panel.firstChild; c; c = c->nextSibling) c->paintPass(dc, Rect{left, top, right, bottom}, offset);
}

int CPanelItem::OnEvent(uint32_t code, int a, int b, int c) {
  if (code >= 0x100 && code <= 0x107) return panel.OnKey(code, a, b);
  if (code >= 0x200 && code <= 0x208) return panel.OnMouse(code, a, b, c);
  return 0;
}

}  // namespace zolu
