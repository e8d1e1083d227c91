// GDI-style drawing into a Dc: fills, outlines, lines, ellipses, rounded rectangles and
// the three blits. Coordinates are logical (shifted by the DC's origin) and everything is
// clipped to the target and the DC's clip rectangle. Results: 0 or a positive count on
// success, -1 when there is nothing to draw into.
#pragma once
#include <cstdint>

#include "platform/gfx/dc.h"

namespace zolu {

// Raster operations (Win32 values). The ternary codes the windows use are supported;
// any other code behaves as kSrcCopy.
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kSrcPaint = 0x00EE0086;   // dst | src
constexpr uint32_t kSrcAnd = 0x008800C6;     // dst & src
constexpr uint32_t kSrcInvert = 0x00660046;  // dst ^ src
constexpr uint32_t kNotSrcCopy = 0x00330008; // ~src
constexpr uint32_t kDstInvert = 0x00550009;  // ~dst
constexpr uint32_t kPatCopy = 0x00F00021;    // brush
constexpr uint32_t kPatInvert = 0x005A0049;  // dst ^ brush
constexpr uint32_t kBlackness = 0x00000042;
constexpr uint32_t kWhiteness = 0x00FF0062;

int FillRect(Dc& dc, const Rect& r, const Brush& brush);
// One-pixel outline in the brush colour.
int FrameRect(Dc& dc, const Rect& r, const Brush& brush);
int InvertRect(Dc& dc, const Rect& r);
// Rectangle-only raster operations (kPatCopy, kPatInvert, kDstInvert, kBlackness, kWhiteness)
// with the selected brush.
int PatBlt(Dc& dc, int x, int y, int width, int height, uint32_t rop);
int SetPixel(Dc& dc, int x, int y, ColorRef c);
// CLR_INVALID (0xFFFFFFFF) outside the target.
ColorRef GetPixel(const Dc& dc, int x, int y);

// Lines with the selected pen from the current position; the end point is not drawn (GDI).
int LineTo(Dc& dc, int x, int y);
// Outline with the pen, inside filled with the brush (no brush or a hollow one: outline only).
int Rectangle(Dc& dc, int left, int top, int right, int bottom);
int Ellipse(Dc& dc, int left, int top, int right, int bottom);
int RoundRect(Dc& dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);

// Copies width x height from src (sx, sy) to dst (x, y). Source pixels with alpha 0 (the
// transparent pixels of decoded pictures) are left out, so a transparent GIF draws over what
// lies beneath; everything else is written opaque through the raster operation.
int BitBlt(Dc& dst, int x, int y, int width, int height, const Dc& src, int sx, int sy, uint32_t rop);
// Scales (nearest pixel, as COLORONCOLOR) src (sx, sy, sw, sh) into dst (x, y, w, h).
int StretchBlt(Dc& dst, int x, int y, int width, int height, const Dc& src, int sx, int sy, int sw,
               int sh, uint32_t rop);
// As StretchBlt with kSrcCopy, leaving out source pixels of colour key (and transparent ones).
int TransparentBlt(Dc& dst, int x, int y, int width, int height, const Dc& src, int sx, int sy, int sw,
                   int sh, ColorRef key);
// Per-pixel alpha blend of src over dst scaled by constantAlpha (0-255), without scaling.
int AlphaBlend(Dc& dst, int x, int y, int width, int height, const Dc& src, int sx, int sy,
               uint8_t constantAlpha);

}  // namespace zolu

namespace zolu {
// Whether pixel (x, y) lies inside the rounded rectangle (left, top, right, bottom)
// (right/bottom exclusive) with corner ellipse ellipseWidth x ellipseHeight; the fill rule
// shared by RoundRect and window shapes.
bool RoundRectContains(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight, int x,
                       int y);
}  // namespace zolu
