/*
 * Lays out and draws strings of single-byte characters with the font of a Dc. DrawText turns the
 * text into glyphs and lines, then either reports their size or aligns and draws each line, while
 * TextOut draws one run without any layout. Measuring and drawing take their advances from the
 * same function, so a computed width equals the distance the pen travels. Positions stay logical
 * until the origin is added for drawing, where the clip is in device coordinates.
 */
#include "platform/gfx/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/draw.h"

namespace zolu {
namespace {

struct Glyph {
  uint8_t byte;
  bool underline;  // the character after a prefix '&'
};

struct Line {
  int begin = 0, end = 0;  // into the glyph vector
  int width = 0;
};

// Lines index the glyphs, not the text, because removing prefixes makes the two differ. Line-break
// bytes stay among the glyphs but fall between the lines, except in single-line layout.
struct Layout {
  std::vector<Glyph> glyphs;
  std::vector<Line> lines;
};

// x is the distance from the start of the run, so tab stops are relative to the text and not to
// the rectangle.
int AdvanceOf(Font& font, const Glyph& g, int x, unsigned format) {
  if (g.byte == '\t' && (format & kDtExpandTabs)) {
    // With an average width of 6 the stops lie 48 apart: a tab at x = 50 advances 46, one at 48 a
    // full 48. The minimum of 1 keeps the modulo from dividing by zero.
    int stop = std::max(1, font.metrics().aveCharWidth * 8);
    return stop - (x % stop);
  }
  return font.CharWidth(g.byte);
}

// The running sum is passed on as the position, since a tab's advance depends on what precedes it.
int WidthOf(Font& font, const std::vector<Glyph>& gl, int begin, int end, unsigned format) {
  int w = 0;
  for (int i = begin; i < end; ++i) w += AdvanceOf(font, gl[i], w, format);
  return w;
}

bool IsSpace(uint8_t b) { return b == ' ' || b == '\t'; }

// Breaks [begin, end) into lines no wider than maxWidth, between words where it can.
void WrapLine(Font& font, const std::vector<Glyph>& gl, int begin, int end, int maxWidth, unsigned format,
              std::vector<Line>* out) {
  int start = begin;
  while (true) {
    // Spaces at the start of a continued line are dropped, as the break consumed them.
    if (start != begin) {
      while (start < end && IsSpace(gl[start].byte)) ++start;
    }
    if (start >= end) {
      // An empty paragraph still yields a line, so blank lines keep their height.
      if (start == begin) out->push_back(Line{begin, begin, 0});
      return;
    }
    int width = 0, lastBreak = -1, i = start;
    for (; i < end; ++i) {
      int adv = AdvanceOf(font, gl[i], width, format);
      if (IsSpace(gl[i].byte)) lastBreak = i;
      // Requiring i > start puts at least one glyph on a line even when maxWidth is zero or
      // negative; without it the outer loop would never advance. Spaces may overhang the edge, as
      // they are trimmed below.
      if (width + adv > maxWidth && !IsSpace(gl[i].byte) && i > start) break;
      width += adv;
    }
    if (i >= end) {
      out->push_back(Line{start, end, WidthOf(font, gl, start, end, format)});
      return;
    }
    // With 10-pixel glyphs and maxWidth 40, "ab cd" stops at the d, cuts at the space and gives
    // "ab" and "cd".
    int cut = lastBreak > start ? lastBreak : i;  // no space: break inside the word
    int lineEnd = cut;
    while (lineEnd > start && IsSpace(gl[lineEnd - 1].byte)) --lineEnd;
    out->push_back(Line{start, lineEnd, WidthOf(font, gl, start, lineEnd, format)});
    start = cut;
  }
}

void BuildLayout(Font& font, const char* text, int length, int maxWidth, unsigned format, Layout* lay) {
  lay->glyphs.reserve(length);
  for (int i = 0; i < length; ++i) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    if (b == '&' && !(format & kDtNoPrefix)) {
      // A doubled && becomes one plain ampersand, &x becomes an underlined x, and a lone & at the
      // end disappears.
      if (i + 1 < length && text[i + 1] == '&') {
        lay->glyphs.push_back({'&', false});
        ++i;
      } else if (i + 1 < length) {
        lay->glyphs.push_back({static_cast<uint8_t>(text[i + 1]), true});
        ++i;
      }
      continue;
    }
    lay->glyphs.push_back({b, false});
  }
  const std::vector<Glyph>& gl = lay->glyphs;
  int n = static_cast<int>(gl.size());
  // Break bytes remain in the line here, but the font gives control bytes no advance and no
  // pixels.
  if (format & kDtSingleLine) {
    lay->lines.push_back(Line{0, n, WidthOf(font, gl, 0, n, format)});
    return;
  }
  int start = 0;
  // Going on to i == n flushes the last line. Empty text thus gives one line, and text ending in a
  // break gives an empty last one.
  for (int i = 0; i <= n; ++i) {
    bool hard = i < n && (gl[i].byte == '\n' || gl[i].byte == '\r');
    if (i < n && !hard) continue;
    if (format & kDtWordBreak) {
      WrapLine(font, gl, start, i, maxWidth, format, &lay->lines);
    } else {
      lay->lines.push_back(Line{start, i, WidthOf(font, gl, start, i, format)});
    }
    // CR LF counts as one break; skipping the LF avoids an extra blank line.
    if (i < n && gl[i].byte == '\r' && i + 1 < n && gl[i + 1].byte == '\n') ++i;
    start = i + 1;
  }
}

// Draws glyphs [begin, end) at device (x, y), clipped to clip; returns the width drawn.
int DrawRun(Dc& dc, Font& font, const std::vector<Glyph>& gl, int begin, int end, int x, int y, const Rect& clip,
            unsigned format) {
  Argb color = ArgbFromColor(dc.textColor());
  int pen = 0;
  for (int i = begin; i < end; ++i) {
    int adv = AdvanceOf(font, gl[i], pen, format);
    if (gl[i].byte != '\t') {
      font.DrawChar(dc.bitmap(), x + pen, y, gl[i].byte, color, clip.left, clip.top, clip.right, clip.bottom);
    }
    if (gl[i].underline) {
      int uy = y + font.metrics().ascent + 1;
      if (uy >= clip.top && uy < clip.bottom) {
        // Underlines are written straight into the row, so the clip must already lie within the
        // bitmap; DrawChar does its own clamping.
        Argb* row = dc.bitmap()->Row(uy);
        for (int ux = std::max(clip.left, x + pen); ux < std::min(clip.right, x + pen + adv); ++ux) row[ux] = color;
      }
    }
    pen += adv;
  }
  return pen;
}

void FillBackground(Dc& dc, const Rect& device, const Rect& clip) {
  Rect r = IntersectRects(device, clip);
  Argb p = ArgbFromColor(dc.bkColor());
  for (int y = r.top; y < r.bottom; ++y) std::fill(dc.bitmap()->Row(y) + r.left, dc.bitmap()->Row(y) + r.right, p);
}

}  // namespace

int DrawText(Dc& dc, const char* text, int length, Rect* rect, unsigned format) {
  Font* font = dc.font();
  if (!font || !rect || !text) return 0;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  int width = rect->right - rect->left;
  Layout lay;
  BuildLayout(*font, text, length, width, format, &lay);
  int lineHeight = font->height();
  int total = lineHeight * static_cast<int>(lay.lines.size());
  // Measuring needs a font but no bitmap, so this comes before the bitmap check. The old width
  // still governs wrapping, and ellipses are not taken into account.
  if (format & kDtCalcRect) {
    int widest = 0;
    for (const Line& l : lay.lines) widest = std::max(widest, l.width);
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  if (!dc.bitmap()) return 0;
  Point o = dc.origin();
  Rect clip = dc.DeviceClip();
  if (!(format & kDtNoClip)) {
    clip = IntersectRects(clip, Rect{rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y});
  }
  int y = rect->top;
  if (format & kDtSingleLine) {
    // A 16-pixel line in a 20-pixel rectangle starts 2 down; in a 10-pixel one it starts 3 above
    // the top.
    if (format & kDtVCenter) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & kDtBottom) y = rect->bottom - lineHeight;
  }
  const std::vector<Glyph>& gl = lay.glyphs;
  for (const Line& line : lay.lines) {
    int begin = line.begin, end = line.end, lineWidth = line.width;
    bool ellipsis = false;
    if ((format & (kDtEndEllipsis | kDtWordEllipsis)) && lineWidth > width) {
      // Glyphs are dropped until the rest fits together with three dots. If nothing fits, the dots
      // are drawn alone.
      int dots = font->CharWidth('.') * 3;
      while (end > begin && WidthOf(*font, gl, begin, end, format) + dots > width) --end;
      if (format & kDtWordEllipsis) {
        // Back to the end of a whole word: a space after the cut, or the cut inside a word.
        int cut = end;
        while (cut > begin && gl[cut].byte != ' ' && gl[cut - 1].byte != ' ') --cut;
        while (cut > begin && gl[cut - 1].byte == ' ') --cut;
        // A cut inside "file" in "Open the file" moves back to "Open the". When the first word
        // itself is too long, the cut inside it stands.
        if (cut > begin) end = cut;
      }
      // Alignment and background below must cover the shortened text plus its dots.
      lineWidth = WidthOf(*font, gl, begin, end, format) + dots;
      ellipsis = true;
    }
    int x = rect->left;
    if (format & kDtCenter) x = rect->left + (width - lineWidth) / 2;
    else if (format & kDtRight) x = rect->right - lineWidth;
    // The background covers the line's own width, not the rectangle, and must come first because
    // glyphs blend with the pixels beneath them.
    if (dc.bkMode() == kOpaque) {
      FillBackground(dc, Rect{x + o.x, y + o.y, x + o.x + lineWidth, y + o.y + lineHeight}, clip);
    }
    int drawn = DrawRun(dc, *font, gl, begin, end, x + o.x, y + o.y, clip, format);
    if (ellipsis) {
      static const std::vector<Glyph> kDots = {{'.', false}, {'.', false}, {'.', false}};
      DrawRun(dc, *font, kDots, 0, 3, x + o.x + drawn, y + o.y, clip, format);
    }
    y += lineHeight;
  }
  return total;
}

// Ampersands are drawn as they are and tabs are not expanded. Returns the width drawn, where
// DrawText returns a height.
int TextOut(Dc& dc, int x, int y, const char* text, int length) {
  Font* font = dc.font();
  if (!font || !text || !dc.bitmap()) return 0;
  if (length < 0) length = static_cast<int>(std::strlen(text));
  std::vector<Glyph> gl;
  gl.reserve(length);
  for (int i = 0; i < length; ++i) gl.push_back({static_cast<uint8_t>(text[i]), false});
  Point o = dc.origin();
  Rect clip = dc.DeviceClip();
  if (dc.bkMode() == kOpaque) {
    int w = WidthOf(*font, gl, 0, length, 0);
    FillBackground(dc, Rect{x + o.x, y + o.y, x + o.x + w, y + o.y + font->height()}, clip);
  }
  return DrawRun(dc, *font, gl, 0, length, x + o.x, y + o.y, clip, 0);
}

// Adds up plain byte advances, which matches TextOut but not DrawText when prefixes, tabs or line
// breaks are processed.
Size GetTextExtent(const Dc& dc, const char* text, int length) {
  Font* font = dc.font();
  if (!font || !text) return Size{};
  if (length < 0) length = static_cast<int>(std::strlen(text));
  return Size{font->TextWidth(text, length), font->height()};
}

bool GetTextMetrics(const Dc& dc, TextMetrics* out) {
  if (!dc.font() || !out) return false;
  *out = dc.font()->metrics();
  return true;
}

}  // namespace zolu
