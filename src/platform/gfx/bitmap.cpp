/*
 * Implements rectangle arithmetic and a pixel buffer stored row by row, with pixel (x, y) at index
 * y * width + x.
 */
#include "platform/gfx/bitmap.h"

#include <algorithm>

namespace zolu {

Rect IntersectRects(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that don't meet would give negative sizes, so they are turned into the all-zero
  // rectangle.
  if (r.empty()) return Rect{};
  return r;
}

Rect UnionRects(const Rect& a, const Rect& b) {
  // An empty rectangle is left out, or its corner would stretch the union toward a place that
  // covers nothing.
  if (a.empty()) return b;
  if (b.empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

int Bitmap::Create(int width, int height, Argb fill) {
  if (width < 0 || height < 0 || width > 16384 || height > 16384) return -1;
  width_ = width;
  height_ = height;
  // Old pixels are overwritten as well, while a rejected size leaves the bitmap untouched.
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  return 0;
}

Argb Bitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Bitmap::SetPixel(int x, int y, Argb p) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = p;
}

bool Bitmap::HasTransparency() const {
  return std::any_of(pixels_.begin(), pixels_.end(), [](Argb p) { return (p >> 24) != 0xFF; });
}

}  // namespace zolu
