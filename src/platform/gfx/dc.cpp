/*
 * Reports the target's size and works out the area that drawing may touch.
 */
#include "platform/gfx/dc.h"

namespace zolu {

int Dc::width() const { return bitmap_ ? bitmap_->width() : 0; }
int Dc::height() const { return bitmap_ ? bitmap_->height() : 0; }

void Dc::SetClip(const Rect* r) {
  if (!r) {
    hasClip_ = false;
    return;
  }
  hasClip_ = true;
  // The origin is added now, so a later SetOrigin moves the drawing but not the clip.
  clip_ = Rect{r->left + origin_.x, r->top + origin_.y, r->right + origin_.x, r->bottom + origin_.y};
}

Rect Dc::DeviceClip() const {
  Rect all{0, 0, width(), height()};
  return hasClip_ ? IntersectRects(all, clip_) : all;
}

}  // namespace zolu
