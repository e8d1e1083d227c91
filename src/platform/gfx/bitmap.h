// ARGB32 pixel buffers, colours and rectangles: the drawing layer's basic types.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolu {

// COLORREF layout: 0x00BBGGRR.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr unsigned RedOf(ColorRef c) { return c & 0xFF; }
constexpr unsigned GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr unsigned BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

// Pixels are 0xAARRGGBB. Alpha 0 marks a transparent pixel of a decoded picture;
// everything the drawing functions write is opaque.
using Argb = uint32_t;
constexpr Argb ArgbFromColor(ColorRef c) {
  return 0xFF000000u | (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c);
}
constexpr ColorRef ColorFromArgb(Argb p) { return Rgb((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

struct Point {
  int x = 0, y = 0;
};
struct Size {
  int cx = 0, cy = 0;
};
// Right and bottom are exclusive, as in Win32.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
Rect IntersectRects(const Rect& a, const Rect& b);
Rect UnionRects(const Rect& a, const Rect& b);

class Bitmap {
 public:
  Bitmap() = default;
  // A new bitmap is opaque black, like a screen-compatible bitmap.
  Bitmap(int width, int height, Argb fill = 0xFF000000u) { Create(width, height, fill); }

  // 0, or -1 for a negative or absurd size (over 16384 either way). 0 x 0 is an empty bitmap.
  int Create(int width, int height, Argb fill = 0xFF000000u);
  void Clear() { pixels_.clear(); width_ = height_ = 0; }

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }

  Argb* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const Argb* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  // Out-of-range reads give 0; out-of-range writes are ignored.
  Argb Pixel(int x, int y) const;
  void SetPixel(int x, int y, Argb p);
  // True when some pixel has alpha below 255 (set by decoders, recomputed on request).
  bool HasTransparency() const;

 private:
  std::vector<Argb> pixels_;
  int width_ = 0, height_ = 0;
};

}  // namespace zolu
