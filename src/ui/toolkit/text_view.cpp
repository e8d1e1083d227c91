/*
 * Keeps a byte buffer and a table of wrapped lines over it, and paints, hit-tests, selects and
 * moves the caret by reading both. New text or options clear wrapped_; measure then fills
 * charWidths for the current font, and wrap turns the text and those widths into line entries.
 * That order matters, because wrap, pixelXOf and hitTest add up charWidths without asking the
 * font. Painting, key presses and mouse presses redo the layout first when it is stale. Positions
 * are byte offsets into the buffer, while scrollOffset is in pixels and turns a view position into
 * a content position.
 */
#include "ui/toolkit/text_view.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/draw.h"
#include "platform/gfx/text.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/scroll_bar.h"

namespace zolu {
namespace {

// The share of lines falls as the buffer grows: 1000 bytes give 500 lines, 4095 give 511 and 20000
// give 625. Sizes 0 and 1 give 0, so both callers raise the result to at least 1.
int ViewLineCapacity(int n) {
  if (n < 1024) return n / 2;
  if (n <= 16383) return n / 8;
  return n / 32;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Setting bit 0x20 folds ASCII capitals to small letters and leaves ':' and '.' as they are. The
// prefix itself is not folded, so it has to be passed in lower case.
bool StartsNoCase(const char* s, int n, const char* prefix) {
  int k = static_cast<int>(std::strlen(prefix));
  if (n < k) return false;
  for (int i = 0; i < k; ++i) {
    if ((static_cast<uint8_t>(s[i]) | 0x20) != static_cast<uint8_t>(prefix[i])) return false;
  }
  return true;
}

}  // namespace

CTextView::CTextView(CControl* parent_, int positionAnchors_, int x_, int y_, int sizeAnchors_, int rightMargin_,
                     int bottomMargin_, int capacity_)
    : CControl(parent_, positionAnchors_, x_, y_, sizeAnchors_, rightMargin_, bottomMargin_) {
  allocate(capacity_, std::max(1, ViewLineCapacity(capacity_)));
}

// Copies the prefix and then the body into its own buffer, so the caller's strings are not needed
// afterwards. Negative lengths count as zero.
CTextView::CTextView(const char* body, int length_, int prefixLength, const char* prefix)
    : CControl(nullptr, 0, 0, 0, kSizeRightFromParent | kSizeBottomFromParent, 0, 0) {
  length_ = std::max(0, length_);
  prefixLength = std::max(0, prefixLength);
  int n = prefixLength + length_;
  // Every hard line break needs a line of its own, whatever the length rule allows.
  int breaks = 1;
  for (int i = 0; i < length_; ++i) breaks += body[i] == '\n';
  for (int i = 0; i < prefixLength; ++i) breaks += prefix[i] == '\n';
  // For "a\nb\nc" the length rule allows 5 / 2 = 2 lines, but two breaks plus the last line need
  // 3, so 3 is taken.
  allocate(n, std::max(ViewLineCapacity(n), breaks));
  if (prefixLength) std::memcpy(text.data(), prefix, static_cast<size_t>(prefixLength));
  if (length_) std::memcpy(text.data() + prefixLength, body, static_cast<size_t>(length_));
  textLength = n;
  text[n] = 0;
  // Blanks and control bytes at the end of the prefix do not count as prompt: "Name: " has 6 bytes
  // and gives a promptLength of 5.
  int p = prefixLength;
  while (p > 0 && static_cast<uint8_t>(text[p - 1]) <= ' ') --p;
  promptLength = p;
  caret = n;
  // Clears the default kTvFitLines, so the height does not limit the number of lines; lineCapacity
  // still does.
  options = 0;
}

void CTextView::allocate(int cap, int lineCap) {
  capacity = std::max(0, cap);
  lineCapacity = std::max(1, lineCap);
  // The spare bytes leave room for the closing zero when the text fills the whole capacity.
  text.assign(static_cast<size_t>(capacity) + 2, 0);
  // The extra entry holds the terminator that wrap writes behind the last line, even when the
  // table is full.
  lines.assign(static_cast<size_t>(lineCapacity) + 1, LineEntry{});
  lineLimit = lineCapacity;
  lines[0] = LineEntry{0, 0, 0};
  lines[1] = LineEntry{1, -1, 0};
  lineCount = 1;
  std::memset(maskBuffer, maskChar, sizeof maskBuffer);
}

// With auto-fit, font index 0 to 2 selects appFonts[1] to appFonts[3], and a missing font falls
// through to the ordinary choice. The result can be null, which measure and Paint both handle.
Font* CTextView::currentFont() const {
  if (options & kTvAutoFit) {
    int i = std::clamp(currentFontIndex < 0 ? largestFontIndex : currentFontIndex, 0, 2);
    if (appFonts[i + 1]) return appFonts[i + 1];
  }
  if (textFont) return textFont;
  if (Font* f = inheritedFont()) return f;
  return appFonts[1];
}

// The table is rebuilt when the font or the masking changes. Without a font it is rebuilt on each
// call, with zero widths and a line height of 14.
void CTextView::measure(Font* f) {
  uint8_t masked = (options & kTvMasked) ? 1 : 0;
  if (f == measuredFont_ && masked == measuredMasked_ && f) return;
  measuredFont_ = f;
  measuredMasked_ = masked;
  std::fill(std::begin(charWidths), std::end(charWidths), 0);
  if (!f) {
    lineHeight = 14;
    return;
  }
  // Bytes below 32 keep width 0, so a carriage return takes no room. When masked, each measured
  // byte gets the mask character's width, which keeps wrapping and caret in step with what Paint
  // draws.
  for (int b = 32; b < 256; ++b) charWidths[b] = f->CharWidth(masked ? maskChar : static_cast<uint8_t>(b));
  charWidths[static_cast<uint8_t>('\t')] = masked ? f->CharWidth(maskChar) : 3 * f->CharWidth(' ');
  lineHeight = f->height();
  wrapped_ = false;
}

int CTextView::lineOf(int offset) const {
  if (lineCount <= 0) return 0;
  if (offset >= textLength) {
    // A caret at the end lies on the last line.
    return lineCount - 1;
  }
  int lo = 0, hi = lineCount - 1;
  while (lo < hi) {
    // Rounding up is needed: with hi = lo + 1, rounding down would pick lo again and the loop
    // would not end.
    int mid = (lo + hi + 1) / 2;
    if (lines[mid].start <= offset) lo = mid;
    else hi = mid - 1;
  }
  return std::clamp(lo, 0, lineCount - 1);
}

// Greedy word wrap in one pass over the bytes. Returns -1 only when kTvFitLines is set and the
// lines run out; without that option a full table also ends the wrap, but the result is 0.
int CTextView::wrap(int fromLine) {
  // Paint starts the text one pixel in from the left, and the 2 leaves one pixel free on each
  // side.
  int wrapWidth = width - rightReserve - 2;
  // A table made for another width or font says nothing about this one.
  bool fresh = !wrapped_ || lastWrapWidth != width;
  lastWrapWidth = width;
  wrapped_ = true;
  int limit = lineCapacity;
  // A height of 50 with a line step of 16 allows 3 lines; a height below one step allows none.
  if (options & kTvFitLines) limit = std::min(lineCapacity, height / std::max(1, lineStep()));
  lineLimit = limit;
  int line = fresh ? 0 : std::max(0, std::min(fromLine, lineOf(caret)) - 1);
  if (line >= lineCount) line = 0;
  int pos = line < lineCount ? lines[line].start : 0;
  if (line == 0) pos = 0;
  int fits = 0;
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
  // lineW is the width up to and including the last blank, wordW the width of the word after it.
  // Keeping them apart lets a break move the unfinished word down without measuring it again.
  int lineStart = pos, lastBreak = -1, lineW = 0, wordW = 0;
  auto emit = [&](int start, int len, int w) -> bool {
    if (line >= limit) return false;
    lines[line] = LineEntry{start, static_cast<int16_t>(std::min(len, 32767)), static_cast<int16_t>(std::min(w, 32767))};
    ++line;
    return true;
  };
  bool stopped = false;
  for (int i = pos; i < textLength; ++i) {
    uint8_t c = t[i];
    if (c == '\n') {
      int end = i;
      // The carriage return of a pair stays outside the line's length, so it is not painted or
      // selected as part of the line.
      if (end > lineStart && t[end - 1] == '\r') --end;
      if (!emit(lineStart, end - lineStart, lineW + wordW)) {
        stopped = true;
        break;
      }
      lineStart = i + 1;
      lineW = wordW = 0;
      lastBreak = -1;
      continue;
    }
    int w = charWidths[c];
    if (IsBlank(c)) {
      lineW += wordW + w;
      wordW = 0;
      lastBreak = i;
    } else {
      wordW += w;
    }
    if (i + 1 >= textLength) break;
    uint8_t next = t[i + 1];
    // A blank may hang over the edge; the break happens before the next word.
    if (next == '\n' || next == '\r' || IsBlank(next)) continue;
    if (lineW + wordW + charWidths[next] <= wrapWidth) continue;
    bool ok;
    if (lastBreak >= 0) {
      ok = emit(lineStart, lastBreak - lineStart, lineW - charWidths[t[lastBreak]]);
      lineStart = lastBreak + 1;
      lineW = 0;  // the unfinished word carries its width into the next line
    } else {
      // A word with no blank before it on the line is cut after byte i. At least one byte goes on
      // each line, so even a very narrow view makes progress.
      ok = emit(lineStart, i + 1 - lineStart, lineW + wordW);
      lineStart = i + 1;
      lineW = wordW = 0;
    }
    lastBreak = -1;
    // At least one more byte follows here and needs a line, so a table that has just become full
    // already means the text does not fit.
    if (!ok || line >= limit) {
      stopped = true;
      break;
    }
  }
  // The last line is written even when it is empty. Text ending in a line feed thus gets an empty
  // line for the caret, and empty text has one line.
  if (!stopped) {
    int end = textLength;
    if (!emit(lineStart, end - lineStart, lineW + wordW)) stopped = true;
  }
  if (stopped && (options & kTvFitLines)) fits = -1;
  // When the limit is 0, one empty line is still kept, because lineOf and hitTest read an entry
  // without checking for an empty table.
  lineCount = std::max(1, line);
  if (line == 0) lines[0] = LineEntry{0, 0, 0};
  lines[lineCount] = LineEntry{textLength + 1, -1, 0};
  caretLine = lineOf(caret);
  caretPixelX = pixelXOf(caret);
  return fits;
}

// Shrinks the font until the text fits or index 0 is reached; if it fits at once, tries larger
// fonts up to largestFontIndex. Growing stops only when wrap returns -1, so without kTvFitLines
// the largest font is chosen.
int CTextView::wrapFit(int fromLine) {
  if (!(options & kTvAutoFit)) {
    measure(currentFont());
    return wrap(fromLine);
  }
  if (currentFontIndex < 0) currentFontIndex = largestFontIndex;
  measure(currentFont());
  int r = wrap(fromLine);
  if (r < 0) {
    while (r < 0 && currentFontIndex > 0) {
      --currentFontIndex;
      measure(currentFont());
      r = wrap(0);
    }
    return r;
  }
  while (currentFontIndex < largestFontIndex) {
    ++currentFontIndex;
    measure(currentFont());
    // The failed attempt left widths and lines of the larger font behind, so going back has to
    // measure and wrap again.
    if (wrap(0) < 0) {
      --currentFontIndex;
      measure(currentFont());
      wrap(0);
      break;
    }
  }
  return 0;
}

int CTextView::relayout() {
  measure(currentFont());
  return wrapFit(0);
}

// An offset beyond the visible end of its line, such as one between a carriage return and line
// feed, gives the x of the line's end.
int CTextView::pixelXOf(int offset) const {
  int line = lineOf(offset);
  const LineEntry& l = lines[line];
  int end = std::min(offset, l.start + std::max<int>(0, l.length));
  int px = 0;
  for (int i = l.start; i < end; ++i) px += charWidths[static_cast<uint8_t>(text[i])];
  return px;
}

// contentY must already include scrollOffset. A point below the text falls on the last line, and
// one at or right of the view's width on the end of its line.
int CTextView::hitTest(int px, int contentY, int* pixelX) const {
  if (contentY < 0 || contentY > scrollOffset + 30000) {
    if (pixelX) *pixelX = 0;
    return 0;
  }
  int line = std::min(contentY / std::max(1, lineStep()), lineCount - 1);
  const LineEntry& l = lines[line];
  int end = l.start + std::max<int>(0, l.length);
  int sum = 0, i = l.start;
  if (px >= width) {
    for (; i < end; ++i) sum += charWidths[static_cast<uint8_t>(text[i])];
  } else {
    for (; i < end; ++i) {
      int w = charWidths[static_cast<uint8_t>(text[i])];
      // The nearer side of a character wins: for one 10 pixels wide starting at 20, px 24 gives
      // the offset before it and px 25 the offset after it.
      if (sum + w / 2 > px) break;
      sum += w;
    }
  }
  if (pixelX) *pixelX = sum;
  return std::min(i, textLength);
}

// A link must begin at the start of the text or after a blank or control byte, outside the prompt,
// and runs to the next such byte. The 8 bytes are counted to the end of the text, not of the word.
int CTextView::linkEndAt(int i) const {
  if (!linkDetection || i < promptLength || textLength - i < 8) return -1;
  if (i > 0 && static_cast<uint8_t>(text[i - 1]) > ' ') return -1;
  const char* s = text.data() + i;
  int n = textLength - i;
  // https is recognised as well as http: the opener takes both.
  bool link = StartsNoCase(s, n, "http:") || StartsNoCase(s, n, "https:") || StartsNoCase(s, n, "sip:") ||
              StartsNoCase(s, n, "mailto:") || StartsNoCase(s, n, "www.");
  if (!link) return -1;
  int e = i;
  while (e < textLength && static_cast<uint8_t>(text[e]) > ' ') ++e;
  return e;
}

// Walks back to the start of the word and tests there. The offset just past the link does not
// belong to it and gives -1.
int CTextView::linkAround(int offset, int* start) const {
  if (!linkDetection) return -1;
  int s = offset;
  while (s > 0 && static_cast<uint8_t>(text[s - 1]) > ' ') --s;
  int e = linkEndAt(s);
  if (e < 0 || offset >= e) return -1;
  if (start) *start = s;
  return e;
}

// A negative n means t is zero-terminated, and longer text is cut to capacity. The caret goes to
// the end and the selection is dropped. Until painted is set, layout waits for the first paint,
// key or click.
void CTextView::setText(const char* t, int n) {
  if (n < 0) n = t ? static_cast<int>(std::strlen(t)) : 0;
  n = std::min(n, capacity);
  // memmove allows t to point into the view's own buffer.
  if (n > 0 && t) std::memmove(text.data(), t, static_cast<size_t>(n));
  textLength = n;
  text[n] = 0;
  caret = n;
  selectionActive = 0;
  selectionStart = selectionEnd = 0;
  wrapped_ = false;
  if (painted) {
    relayout();
    if (scrollBar) {
      scrollBar->setRange(contentHeight() - height);
      scrollBar->setValue(0);
    }
    scrollOffset = 0;
    repaint();
  }
}

// The ends may come in either order: 9 and 4 select bytes 4 to 8. A to of -1 means the end of the
// text and also moves the caret there; otherwise the caret is left to the caller.
void CTextView::setSelection(int from, int to, bool repaintNow) {
  if (to == -1) {
    to = textLength;
    caret = textLength;
  }
  from = std::clamp(from, 0, textLength);
  to = std::clamp(to, 0, textLength);
  selectionStart = std::min(from, to);
  selectionEnd = std::max(from, to);
  selectionActive = selectionStart != selectionEnd ? 1 : 0;
  // The caret's line and x can be found only from a current table; otherwise wrap sets them later.
  if (wrapped_) {
    caretLine = lineOf(caret);
    caretPixelX = pixelXOf(caret);
  }
  if (repaintNow) repaint();
}

void CTextView::setOptions(uint32_t bits) {
  options = bits;
  if (bits & kTvMasked) std::memset(maskBuffer, maskChar, sizeof maskBuffer);
  wrapped_ = false;
}

// The pointer leads into the view's buffer and no zero follows the selection, so callers must use
// the returned length.
int CTextView::selectedText(const char** start) const {
  if (!selectionActive) {
    if (start) *start = text.data();
    return 0;
  }
  if (start) *start = text.data() + selectionStart;
  return selectionEnd - selectionStart;
}

int CTextView::Paint(Dc& dc, int left, int top, int right, int bottom, int hl, int ht) {
  if (!has(kCsVisible)) return -1;
  if (width < 20) return -2;
  Font* f = currentFont();
  if (f != measuredFont_ || !wrapped_ || lastWrapWidth != width) {
    measure(f);
    wrapFit(0);
    // wrapFit may have switched to another font, and drawing with the old one would not match the
    // widths.
    f = currentFont();
    clampScroll();
    // The bar is a child and is painted after this, with the range of the new wrap.
    updateScrollBar();
  }
  if (!background && whiteBackground) FillRect(dc, Rect{left, top, right, bottom}, SolidBrush(0xFFFFFF));
  if (!f || !dc.bitmap()) return 0;
  Rect clip = IntersectRects(dc.DeviceClip(), Rect{left, top, right, bottom});
  int step = lineStep();
  // hl and ht are the parts cut off at the left and top, so subtracting them gives the view's true
  // corner: top 40 with ht 10 gives realTop 30.
  int realTop = top - ht, realLeft = left - hl;
  int first = std::max(0, (scrollOffset + ht) / std::max(1, step));
  ColorRef normal = dc.textColor();
  bool masked = (options & kTvMasked) != 0;
  int pressedEnd = -1;
  if (linkPressOffset && pressedLinkStart >= 0) pressedEnd = linkEndAt(pressedLinkStart);
  for (int k = first; k < lineCount; ++k) {
    int ly = realTop + k * step - scrollOffset;
    if (ly >= bottom) break;
    const LineEntry& l = lines[k];
    int end = l.start + std::max<int>(0, l.length);
    if (selectionActive) {
      int s = std::max(selectionStart, static_cast<int>(l.start)), e = std::min(selectionEnd, end);
      if (s < e) {
        int sx = realLeft + 1 + pixelXOf(s);
        int ex = sx;
        for (int i = s; i < e; ++i) ex += charWidths[static_cast<uint8_t>(text[i])];
        FillRect(dc, Rect{sx, ly, ex, ly + step}, selectionBrush);
      }
    }
    // A link that began on an earlier line is still a link here.
    int linkEnd = -1, linkStart = -1;
    if (linkDetection) linkEnd = linkAround(l.start, &linkStart);
    int px = realLeft + 1;
    for (int i = l.start; i < end; ++i) {
      uint8_t c = static_cast<uint8_t>(text[i]);
      // Links are looked for only beyond the end of the current one, so linkStart keeps naming the
      // link being drawn.
      if (linkDetection && i >= linkEnd) {
        int e = linkEndAt(i);
        if (e > i) {
          linkStart = i;
          linkEnd = e;
        }
      }
      bool inLink = i < linkEnd;
      ColorRef color = i < promptLength ? kPromptColor : (inLink ? kLinkColor : normal);
      // A pressed link is drawn one pixel down and right on each line it covers, while the advance
      // px stays unshifted.
      int shift = (inLink && pressedEnd > 0 && linkStart == pressedLinkStart) ? 1 : 0;
      if (!IsBlank(c) && c >= 0x20) {
        f->DrawChar(dc.bitmap(), px + shift + dc.origin().x, ly + shift + dc.origin().y, masked ? maskChar : c,
                    ArgbFromColor(color), clip.left, clip.top, clip.right, clip.bottom);
      }
      px += charWidths[c];
    }
  }
  if (has(kCsFocused | kCsWindowActive)) {
    int cx = realLeft + 1 + caretPixelX;
    int cy = realTop + caretLine * step - scrollOffset;
    if (cx >= left && cx < right && cy + lineHeight > top && cy < bottom) {
      // The caret is cut to the painted area, so a half-scrolled line does not leave caret pixels
      // outside it.
      FillRect(dc, Rect{cx, std::max(cy, top), cx + 1, std::min(cy + lineHeight, bottom)}, SolidBrush(normal));
    }
  }
  return 0;
}

// The view's own size has to be settled first, because the scroll bar is placed within it.
void CTextView::OnParentResize(int pw, int ph) {
  layoutSize(pw, ph);
  layoutPosition();
  if (scrollBar) {
    scrollBar->layoutSize(width, height);
    scrollBar->OnParentResize(width, height);
  }
  if (wrapped_ && lastWrapWidth != width) {
    wrapFit(0);
    clampScroll();
    updateScrollBar();
  }
}

int CTextView::nextOffset(int offset) const {
  if (offset >= textLength) return textLength;
  // A carriage return and line feed pair is one character to the caret.
  if (text[offset] == '\r' && offset + 1 < textLength && text[offset + 1] == '\n') return offset + 2;
  return offset + 1;
}

// Mirrors nextOffset: in "a\r\nb" offset 3 goes back to 1, so the caret does not stop inside the
// pair.
int CTextView::previousOffset(int offset) const {
  if (offset <= 0) return 0;
  if (offset >= 2 && text[offset - 1] == '\n' && text[offset - 2] == '\r') return offset - 2;
  return offset - 1;
}

// Needs a current line table, which OnKey ensures beforehand. An unknown key returns false and
// leaves the caret where it was.
bool CTextView::moveCaretByKey(int key) {
  int step = lineStep();
  int visible = std::max(1, height / std::max(1, step));
  int line = lineOf(caret);
  auto toLine = [&](int target) {
    target = std::clamp(target, 0, lineCount - 1);
    int px;
    caret = hitTest(caretPixelX, target * step, &px);
  };
  scrollRequest = 0;
  switch (key) {
    case kVkPrior: toLine(line - visible); break;
    case kVkNext: toLine(line + visible); break;
    case kVkEnd: caret = std::min(textLength, lines[line].start + std::max<int>(0, lines[line].length)); break;
    case kVkHome: caret = lines[line].start; break;
    case kVkLeft: caret = previousOffset(caret); break;
    case kVkRight: caret = nextOffset(caret); break;
    // On the first line there is nowhere to go up, so the caret jumps to the start of the text and
    // scrollRequest asks for one more line step upwards.
    case kVkUp:
      if (line == 0) {
        caret = 0;
        scrollRequest = -step;
      } else {
        toLine(line - 1);
      }
      break;
    case kVkDown:
      if (line >= lineCount - 1) {
        caret = textLength;
        scrollRequest = step;
      } else {
        toLine(line + 1);
      }
      break;
    default: return false;
  }
  caretLine = lineOf(caret);
  // Up and down keep the pixel column; the others set it anew.
  if (key != kVkUp && key != kVkDown && key != kVkPrior && key != kVkNext) caretPixelX = pixelXOf(caret);
  caretMoved = 1;
  return true;
}

int CTextView::scrollCaretIntoView() {
  int step = lineStep();
  int top = caretLine * step, bottom = top + step;
  int d = 0;
  if (top < scrollOffset) d = top - scrollOffset;
  else if (bottom > scrollOffset + height) d = bottom - (scrollOffset + height);
  if (d && contentHeight() > height) {
    scrollOffset += d;
    clampScroll();
  }
  if (d) scrollRequest = d;
  return d;
}

void CTextView::clampScroll() {
  // Text shorter than the view would make the limit negative, and std::clamp requires an upper
  // bound not below the lower one.
  int maxScroll = std::max(0, contentHeight() - height);
  scrollOffset = std::clamp(scrollOffset, 0, maxScroll);
}

void CTextView::updateScrollBar() {
  if (!scrollBar) return;
  scrollBar->setRange(contentHeight() - height);
  scrollBar->setValue(scrollOffset);
}

int CTextView::OnKey(uint32_t code, int key, intptr_t) {
  if (code == kWmKeyUp && key == kVkShift) selecting = 0;
  if (code != kWmKeyDown || !has(kCsVisible)) return 0;
  if (key == kVkShift) {
    selecting = 1;
    // The anchor is the end of the selection that stays put. An existing selection keeps its
    // anchor, so Shift extends it instead of starting anew.
    if (!selectionActive) selectionAnchor = caret;
    return kHandled;
  }
  if (!wrapped_) relayout();
  if (!moveCaretByKey(key)) return 0;
  scrollCaretIntoView();
  // GetKeyState is negative while the key is down, which also covers a Shift press that this view
  // did not receive.
  if (selecting || GetKeyState(kVkShift) < 0) {
    setSelection(selectionAnchor, caret, false);
  } else {
    selectionActive = 0;
    selectionAnchor = caret;
  }
  repaint();
  return kHandled;
}

int CTextView::OnMouse(uint32_t code, int px, int py, int) {
  if ((options & (kTvNoFocusSelect | kTvIgnoreMouse)) == (kTvNoFocusSelect | kTvIgnoreMouse)) return 0x200;
  if (code == kWmMouseMove && has(kCsVisible)) SetCursorShape(CursorShape::IBeam);
  if (!wrapped_ && (code == kWmLButtonDown || code == kWmLButtonDblClk)) relayout();
  switch (code) {
    case kWmLButtonDblClk:
      // A double click selects the whole text, with the anchor at its start for a later extension.
      selectionAnchor = 0;
      setSelection(0, -1, true);
      return kHandled;
    case kWmLButtonDown: {
      selectionActive = 0;
      if (!has(kCsFocused)) setFocus();
      int pixel;
      caret = hitTest(px, py + scrollOffset, &pixel);
      caretPixelX = pixel;
      caretLine = lineOf(caret);
      selectionAnchor = caret;
      int start = -1;
      // Pressing only remembers the link; it opens on release, so a drag can still turn the press
      // into a selection.
      linkPressed = linkAround(caret, &start) > 0 ? 1 : 0;
      pressedLinkStart = linkPressed ? start : -1;
      linkPressOffset = linkPressed;
      setCapture(true);
      mark(kCsCaptured);
      repaint();
      return kHandled | kTookCapture;
    }
    case kWmMouseMove: {
      if (!has(kCsVisible | kCsCaptured)) return has(kCsVisible) ? kHandled : 0;
      int pos;
      // Dragging above the view when scrolled to the top selects from the start, and dragging
      // below it at the bottom selects to the end. Elsewhere the nearest offset is used.
      if (py < 0 && scrollOffset == 0) pos = 0;
      else if (py > height && scrollOffset >= contentHeight() - height) pos = textLength;
      else pos = hitTest(px, py + scrollOffset, nullptr);
      int oldStart = selectionStart, oldEnd = selectionEnd, oldActive = selectionActive;
      caret = pos;
      setSelection(selectionAnchor, pos, false);
      if (selectionActive) {
        // Dragging into a selection is not a click on the link any more.
        linkPressed = 0;
        linkPressOffset = 0;
      }
      if (oldStart != selectionStart || oldEnd != selectionEnd || oldActive != selectionActive) repaint();
      return kHandled;
    }
    case kWmLButtonUp: {
      if (!has(kCsCaptured)) return 0;
      setCapture(false);
      unmark(kCsCaptured);
      caretLine = lineOf(caret);
      caretPixelX = pixelXOf(caret);
      bool open = linkPressed && !selectionActive;
      // The start is copied because the press state is cleared before the repaint, which must draw
      // the link unshifted.
      int start = pressedLinkStart;
      linkPressed = 0;
      linkPressOffset = 0;
      pressedLinkStart = -1;
      repaint();
      if (open && start >= 0) {
        int end = linkEndAt(start);
        int n = end - start;
        // If no link starts there any more, end is -1 and n is negative, so nothing opens.
        // openLink gets a length because the link is not zero-terminated in the buffer.
        if (n >= 5 && n <= 250) openLink(text.data() + start, n);
      }
      return kHandled | kReleasedCapture;
    }
    default:
      return 0;
  }
}

}  // namespace zolu
