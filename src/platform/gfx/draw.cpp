/*
 * Draws fills, outlines, lines and bitmap copies in software into the bitmap selected in a Dc.
 * Logical coordinates are shifted by the DC's origin, and writes are held inside DeviceClip,
 * either by cutting a rectangle in DeviceRect or by testing single pixels in Plot. That clip never
 * reaches beyond the bitmap, which is what lets the loops index rows without further checks.
 * Rectangle, Ellipse and RoundRect pass an inside test to DrawShape, and the two scaling copies
 * share Scale. Written pixels end up with alpha 255.
 */
#include "platform/gfx/draw.h"

#include <algorithm>
#include <cstdlib>

namespace zolu {
namespace {

constexpr Argb kRgbMask = 0x00FFFFFFu;

// A logical rectangle on the device, cut to the clip.
Rect DeviceRect(const Dc& dc, int left, int top, int right, int bottom) {
  // With origin (10, 5) and no clip, a 20 x 20 rectangle at (0, 0) becomes 10, 5, 30, 25, and a 25
  // x 25 bitmap cuts it to 10, 5, 25, 25. If nothing is left the result is all zeros, so the
  // callers' loops don't run.
  Point o = dc.origin();
  Rect r{left + o.x, top + o.y, right + o.x, bottom + o.y};
  return IntersectRects(r, dc.DeviceClip());
}

// The rectangle must already be cut to the target, because Row checks nothing.
void FillDevice(Dc& dc, const Rect& r, Argb p) {
  Bitmap* b = dc.bitmap();
  for (int y = r.top; y < r.bottom; ++y) {
    Argb* row = b->Row(y);
    std::fill(row + r.left, row + r.right, p);
  }
}

// One device pixel, if inside the clip.
void Plot(Dc& dc, const Rect& clip, int x, int y, Argb p) {
  if (clip.contains(x, y)) dc.bitmap()->Row(y)[x] = p;
}

// The operation runs on the whole word and alpha is then forced to 255, as inverting would
// otherwise clear it: kDstInvert turns 0xFF102030 into 0xFFEFDFCF. An unlisted code acts as a
// plain source copy.
Argb Combine(uint32_t rop, Argb src, Argb dst, Argb pat) {
  Argb v;
  switch (rop) {
    case kSrcPaint: v = dst | src; break;
    case kSrcAnd: v = dst & src; break;
    case kSrcInvert: v = dst ^ src; break;
    case kNotSrcCopy: v = ~src; break;
    case kDstInvert: v = ~dst; break;
    case kPatCopy: v = pat; break;
    case kPatInvert: v = dst ^ pat; break;
    case kBlackness: v = 0; break;
    case kWhiteness: v = kRgbMask; break;
    default: v = src; break;
  }
  return 0xFF000000u | (v & kRgbMask);
}

// These are the codes whose branch in Combine ignores src. The two lists must stay in step, since
// BitBlt accepts a source without a bitmap on the strength of this answer.
bool UsesSource(uint32_t rop) {
  return rop != kDstInvert && rop != kPatCopy && rop != kPatInvert && rop != kBlackness && rop != kWhiteness;
}

// Without a pen, outlines are drawn in solid black, one pixel wide; without a brush, nothing is
// filled.
Argb PenColor(const Dc& dc) { return ArgbFromColor(dc.pen() ? dc.pen()->color : 0); }
bool PenVisible(const Dc& dc) { return !dc.pen() || dc.pen()->style != kPsNull; }
bool BrushVisible(const Dc& dc) { return dc.brush() && !dc.brush()->hollow; }

// Fills the shape's inside with the brush and draws its one-pixel edge (inside pixels with
// an outside neighbour) with the pen; shared by Ellipse and RoundRect.
template <typename Inside>
int DrawShape(Dc& dc, int left, int top, int right, int bottom, Inside inside) {
  if (!dc.bitmap()) return -1;
  Rect clip = dc.DeviceClip();
  Point o = dc.origin();
  // Zero can stand for "no fill" because a real colour carries alpha 255, even black.
  Argb fill = BrushVisible(dc) ? ArgbFromColor(dc.brush()->color) : 0;
  Argb edge = PenColor(dc);
  int penWidth = dc.pen() ? std::max(1, dc.pen()->width) : 1;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // The shape is tested in logical coordinates; the origin is added only when a pixel is
      // plotted.
      if (!inside(x, y)) continue;
      bool onEdge = false;
      if (PenVisible(dc)) {
        // A pixel belongs to the edge if up to penWidth steps left, right, up or down lead out of
        // the shape. A pen of width 2 on a rectangle 10 wide colours columns 0, 1, 8 and 9.
        for (int d = 1; d <= penWidth && !onEdge; ++d) {
          onEdge = !inside(x - d, y) || !inside(x + d, y) || !inside(x, y - d) || !inside(x, y + d);
        }
      }
      if (onEdge) {
        Plot(dc, clip, x + o.x, y + o.y, edge);
      } else if (fill) {
        Plot(dc, clip, x + o.x, y + o.y, fill);
      }
    }
  }
  return 0;
}

}  // namespace

bool RoundRectContains(int left, int top, int right, int bottom, int ew, int eh, int x, int y) {
  if (x < left || y < top || x >= right || y >= bottom) return false;
  // A corner ellipse larger than the rectangle is reduced to it, so that the curves of opposite
  // corners don't overlap.
  ew = std::min(ew, right - left);
  eh = std::min(eh, bottom - top);
  if (ew <= 1 || eh <= 1) return true;
  double rx = ew / 2.0, ry = eh / 2.0;
  // Pixels are judged by their centres, which keeps opposite corners symmetrical.
  double px = x + 0.5, py = y + 0.5;
  double cx, cy;
  // Only a pixel within both a corner's width and its height reaches the ellipse test. In a 20 x
  // 20 rectangle with 8 x 8 corners, pixel (0, 0) gives about 1.53 and is outside, while (1, 1)
  // gives about 0.78 and is inside.
  if (px < left + rx) cx = left + rx;
  else if (px > right - rx) cx = right - rx;
  else return true;
  if (py < top + ry) cy = top + ry;
  else if (py > bottom - ry) cy = bottom - ry;
  else return true;
  double dx = (px - cx) / rx, dy = (py - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

int FillRect(Dc& dc, const Rect& r, const Brush& brush) {
  if (!dc.bitmap()) return -1;
  if (brush.hollow) return 0;
  FillDevice(dc, DeviceRect(dc, r.left, r.top, r.right, r.bottom), ArgbFromColor(brush.color));
  return 0;
}

int FrameRect(Dc& dc, const Rect& r, const Brush& brush) {
  if (!dc.bitmap()) return -1;
  if (r.empty() || brush.hollow) return 0;
  Argb p = ArgbFromColor(brush.color);
  // Each side is cut to the clip separately, so a partly hidden frame gets no false border along
  // the clip. The sides share their corner pixels, which does no harm as they get the same colour
  // twice.
  FillDevice(dc, DeviceRect(dc, r.left, r.top, r.right, r.top + 1), p);
  FillDevice(dc, DeviceRect(dc, r.left, r.bottom - 1, r.right, r.bottom), p);
  FillDevice(dc, DeviceRect(dc, r.left, r.top, r.left + 1, r.bottom), p);
  FillDevice(dc, DeviceRect(dc, r.right - 1, r.top, r.right, r.bottom), p);
  return 0;
}

int InvertRect(Dc& dc, const Rect& r) { return PatBlt(dc, r.left, r.top, r.width(), r.height(), kDstInvert); }

int PatBlt(Dc& dc, int x, int y, int width, int height, uint32_t rop) {
  if (!dc.bitmap()) return -1;
  Rect d = DeviceRect(dc, x, y, x + width, y + height);
  // With no visible brush the pattern is 0, so kPatCopy paints black and kPatInvert leaves the
  // colours as they are.
  Argb pat = BrushVisible(dc) ? ArgbFromColor(dc.brush()->color) : 0;
  for (int row = d.top; row < d.bottom; ++row) {
    Argb* p = dc.bitmap()->Row(row);
    for (int col = d.left; col < d.right; ++col) p[col] = Combine(rop, 0, p[col], pat);
  }
  return 0;
}

int SetPixel(Dc& dc, int x, int y, ColorRef c) {
  if (!dc.bitmap()) return -1;
  Point o = dc.origin();
  Plot(dc, dc.DeviceClip(), x + o.x, y + o.y, ArgbFromColor(c));
  return 0;
}

ColorRef GetPixel(const Dc& dc, int x, int y) {
  Point o = dc.origin();
  x += o.x;
  y += o.y;
  // The failure value can't be mistaken for a colour, whose top byte is 0. The clip isn't
  // consulted for reading.
  if (!dc.bitmap() || x < 0 || y < 0 || x >= dc.width() || y >= dc.height()) return 0xFFFFFFFFu;
  return ColorFromArgb(dc.bitmap()->Pixel(x, y));
}

int LineTo(Dc& dc, int x, int y) {
  // The position moves first, so it advances even when a missing bitmap or a null pen means
  // nothing is drawn.
  Point from = dc.MoveTo(x, y);
  if (!dc.bitmap()) return -1;
  if (!PenVisible(dc)) return 0;
  Rect clip = dc.DeviceClip();
  Point o = dc.origin();
  Argb p = PenColor(dc);
  int style = dc.pen() ? dc.pen()->style : kPsSolid;
  int w = dc.pen() ? std::max(1, dc.pen()->width) : 1;
  int x0 = from.x, y0 = from.y;
  int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  // The error term holds the balance between horizontal and vertical progress in whole numbers; dy
  // is kept negative for this. From (0, 0) to (4, 2) it starts at 2 and the plotted pixels are (0,
  // 0), (1, 1), (2, 1) and (3, 2).
  int err = dx + dy;
  // The loop stops before plotting the end point, which the next LineTo then draws as its first
  // pixel.
  for (int step = 0; x0 != x || y0 != y; ++step) {
    // Dots alternate one step on and one off; dashes are six steps on and two off.
    bool on = style == kPsDot ? (step % 2 == 0) : style == kPsDash ? (step % 8 < 6) : true;
    if (on) {
      for (int ox = 0; ox < w; ++ox) {
        // A wide pen stamps a square around the point: width 3 covers offsets -1 to 1, width 2
        // covers -1 and 0.
        for (int oy = 0; oy < w; ++oy) Plot(dc, clip, x0 + o.x + ox - w / 2, y0 + o.y + oy - w / 2, p);
      }
    }
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
  return 0;
}

int Rectangle(Dc& dc, int left, int top, int right, int bottom) {
  return DrawShape(dc, left, top, right, bottom,
                   [=](int x, int y) { return x >= left && x < right && y >= top && y < bottom; });
}

int Ellipse(Dc& dc, int left, int top, int right, int bottom) {
  double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  // A box without width or height has nothing to draw, and its radius would be a zero divisor in
  // the test below.
  if (rx <= 0 || ry <= 0) return 0;
  return DrawShape(dc, left, top, right, bottom, [=](int x, int y) {
    double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  });
}

int RoundRect(Dc& dc, int left, int top, int right, int bottom, int ew, int eh) {
  return DrawShape(dc, left, top, right, bottom,
                   [=](int x, int y) { return RoundRectContains(left, top, right, bottom, ew, eh, x, y); });
}

int BitBlt(Dc& dst, int x, int y, int width, int height, const Dc& src, int sx, int sy, uint32_t rop) {
  if (!dst.bitmap()) return -1;
  bool useSrc = UsesSource(rop);
  if (useSrc && !src.bitmap()) return -1;
  Rect d = DeviceRect(dst, x, y, x + width, y + height);
  Point od = dst.origin(), os = src.origin();
  // Adding the shift to a destination pixel gives its source pixel, both in device coordinates.
  // Copying from source column 0 to x = 100 with zero origins gives -100, so a source 32 wide can
  // supply columns 100 to 131.
  int shiftX = sx + os.x - (x + od.x), shiftY = sy + os.y - (y + od.y);
  if (useSrc) {
    // Only the part that has source pixels under it is written.
    d = IntersectRects(d, Rect{-shiftX, -shiftY, src.width() - shiftX, src.height() - shiftY});
  }
  if (d.empty()) return 0;
  Argb pat = BrushVisible(dst) ? ArgbFromColor(dst.brush()->color) : 0;
  for (int row = d.top; row < d.bottom; ++row) {
    Argb* out = dst.bitmap()->Row(row) + d.left;
    int n = d.right - d.left;
    // Codes that need no source leave before src is touched, as it may have no bitmap.
    if (!useSrc) {
      for (int i = 0; i < n; ++i) out[i] = Combine(rop, 0, out[i], pat);
      continue;
    }
    const Argb* in = src.bitmap()->Row(row + shiftY) + d.left + shiftX;
    if (rop == kSrcCopy) {  // the common case: every paint and every skin picture
      for (int i = 0; i < n; ++i) {
        // Alpha works as an on/off mask here: 0 leaves the destination alone, and 0x80112233 is
        // written as 0xFF112233.
        if (in[i] >> 24) out[i] = in[i] | 0xFF000000u;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        if (in[i] >> 24) out[i] = Combine(rop, in[i], out[i], pat);
      }
    }
  }
  return 0;
}

namespace {

// Nearest-pixel scaling shared by StretchBlt and TransparentBlt; keyed pixels are skipped
// when useKey is set.
int Scale(Dc& dst, int x, int y, int w, int h, const Dc& src, int sx, int sy, int sw, int sh, uint32_t rop,
          bool useKey, ColorRef key) {
  if (!dst.bitmap() || !src.bitmap()) return -1;
  // Sizes of zero or less draw nothing and count as success, which also keeps w and h from being
  // zero divisors.
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return 0;
  Rect d = DeviceRect(dst, x, y, x + w, y + h);
  Point od = dst.origin(), os = src.origin();
  // Alpha is masked off on both sides of the key comparison, so only the colour decides.
  Argb keyRgb = ArgbFromColor(key) & kRgbMask;
  for (int row = d.top; row < d.bottom; ++row) {
    int srow = sy + os.y + static_cast<int>((static_cast<int64_t>(row - (y + od.y)) * sh) / h);
    if (srow < 0 || srow >= src.height()) continue;
    const Argb* in = src.bitmap()->Row(srow);
    Argb* out = dst.bitmap()->Row(row);
    for (int col = d.left; col < d.right; ++col) {
      // The offset is taken from the unclipped left edge, so clipping doesn't shift the picture.
      // Stretching 2 columns to 4 reads 0, 0, 1, 1. The product is formed in 64 bits so that large
      // sizes can't overflow it.
      int scol = sx + os.x + static_cast<int>((static_cast<int64_t>(col - (x + od.x)) * sw) / w);
      if (scol < 0 || scol >= src.width()) continue;
      Argb s = in[scol];
      if ((s >> 24) == 0) continue;
      if (useKey && (s & kRgbMask) == keyRgb) continue;
      out[col] = Combine(rop, s, out[col], 0);
    }
  }
  return 0;
}

}  // namespace

int StretchBlt(Dc& dst, int x, int y, int w, int h, const Dc& src, int sx, int sy, int sw, int sh, uint32_t rop) {
  return Scale(dst, x, y, w, h, src, sx, sy, sw, sh, rop, false, 0);
}

int TransparentBlt(Dc& dst, int x, int y, int w, int h, const Dc& src, int sx, int sy, int sw, int sh,
                   ColorRef key) {
  return Scale(dst, x, y, w, h, src, sx, sy, sw, sh, kSrcCopy, true, key);
}

int AlphaBlend(Dc& dst, int x, int y, int width, int height, const Dc& src, int sx, int sy, uint8_t constantAlpha) {
  if (!dst.bitmap() || !src.bitmap()) return -1;
  Rect d = DeviceRect(dst, x, y, x + width, y + height);
  Point od = dst.origin(), os = src.origin();
  int shiftX = sx + os.x - (x + od.x), shiftY = sy + os.y - (y + od.y);
  for (int row = d.top; row < d.bottom; ++row) {
    int srow = row + shiftY;
    if (srow < 0 || srow >= src.height()) continue;
    const Argb* in = src.bitmap()->Row(srow);
    Argb* out = dst.bitmap()->Row(row);
    for (int col = d.left; col < d.right; ++col) {
      int scol = col + shiftX;
      if (scol < 0 || scol >= src.width()) continue;
      Argb s = in[scol], o = out[col];
      // The pixel's alpha is scaled by the constant one, and adding 127 rounds the division to
      // nearest: 255 with a constant of 128 gives 128.
      unsigned a = ((s >> 24) * constantAlpha + 127) / 255;
      // Source channels are weighted here, so they must not be premultiplied by alpha. With a =
      // 128, source 200 over 100 gives 38427 / 255 = 150.
      auto mix = [a](unsigned sc, unsigned dc) { return (sc * a + dc * (255 - a) + 127) / 255; };
      out[col] = 0xFF000000u | (mix((s >> 16) & 0xFF, (o >> 16) & 0xFF) << 16) |
                 (mix((s >> 8) & 0xFF, (o >> 8) & 0xFF) << 8) | mix(s & 0xFF, o & 0xFF);
    }
  }
  return 0;
}

}  // namespace zolu
