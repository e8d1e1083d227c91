// A drawing context in the manner of a GDI DC: a target bitmap plus the selected font,
// text colour, background mode and colour, brush, pen, origin and clip rectangle.
// Selecting returns the previous object, so painters can restore what they changed.
// The DC never owns what is selected into it.
#pragma once
#include <cstdint>

#include "platform/gfx/bitmap.h"

namespace zolu {

class Font;

constexpr int kTransparent = 1;  // background modes
constexpr int kOpaque = 2;

struct Brush {
  ColorRef color = 0;
  bool hollow = false;  // the null brush: fills nothing
};
inline Brush SolidBrush(ColorRef c) { return Brush{c, false}; }

constexpr int kPsSolid = 0;
constexpr int kPsDash = 1;
constexpr int kPsDot = 2;
constexpr int kPsNull = 5;
struct Pen {
  int style = kPsSolid;
  int width = 1;
  ColorRef color = 0;
};

class Dc {
 public:
  Dc() = default;
  explicit Dc(Bitmap* target) : bitmap_(target) {}

  Bitmap* SelectBitmap(Bitmap* b) { Bitmap* old = bitmap_; bitmap_ = b; return old; }
  Bitmap* bitmap() const { return bitmap_; }
  // Size of the target (0 x 0 without one).
  int width() const;
  int height() const;

  Font* SelectFont(Font* f) { Font* old = font_; font_ = f; return old; }
  Font* font() const { return font_; }
  ColorRef SetTextColor(ColorRef c) { ColorRef old = textColor_; textColor_ = c; return old; }
  ColorRef textColor() const { return textColor_; }
  ColorRef SetBkColor(ColorRef c) { ColorRef old = bkColor_; bkColor_ = c; return old; }
  ColorRef bkColor() const { return bkColor_; }
  int SetBkMode(int mode) { int old = bkMode_; bkMode_ = mode; return old; }
  int bkMode() const { return bkMode_; }
  const Brush* SelectBrush(const Brush* b) { const Brush* old = brush_; brush_ = b; return old; }
  const Brush* brush() const { return brush_; }
  const Pen* SelectPen(const Pen* p) { const Pen* old = pen_; pen_ = p; return old; }
  const Pen* pen() const { return pen_; }

  // Logical (0, 0) lands on device (x, y) (SetViewportOrgEx). Returns the previous origin.
  Point SetOrigin(int x, int y) { Point old = origin_; origin_ = {x, y}; return old; }
  Point origin() const { return origin_; }
  // Clip rectangle in logical coordinates at the time of the call; null removes it.
  void SetClip(const Rect* r);
  bool hasClip() const { return hasClip_; }
  // The clip in device coordinates, limited to the target.
  Rect DeviceClip() const;

  // Current position for MoveTo / LineTo.
  Point MoveTo(int x, int y) { Point old = pos_; pos_ = {x, y}; return old; }
  Point position() const { return pos_; }

 private:
  Bitmap* bitmap_ = nullptr;
  Font* font_ = nullptr;
  ColorRef textColor_ = 0;
  ColorRef bkColor_ = 0xFFFFFF;
  int bkMode_ = kOpaque;
  const Brush* brush_ = nullptr;
  const Pen* pen_ = nullptr;
  Point origin_;
  Point pos_;
  Rect clip_;
  bool hasClip_ = false;
};

}  // namespace zolu
