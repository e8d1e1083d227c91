/*
 * Loads the skin pictures into one global array and draws them as multi-frame strips and as
 * stretchable frames. Each picture is sought first in the user's folder, then among the built-in
 * ones, and its bitmap is selected into the device context kept beside it. ImageStrip and
 * FrameImage copy the sizes and keep a pointer to that context, so pictures must be loaded before
 * these objects are constructed, and must outlive them. Frames of a picture lie side by side, and
 * a frame index outside the valid range draws frame 0.
 */
#include "ui/toolkit/skin_images.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/draw.h"
#include "platform/gfx/picture.h"
#include "ui/toolkit/skin_builtin.h"

namespace zolu {

// Entry i describes skinImages[i], so the order must agree with the indexes used to pick pictures.
// Loading here reads the name and resource number; the actual size is taken from the decoded
// bitmap.
const SkinPictureInfo kSkinPictureTable[kSkinPictureCount] = {
    {"screen.gif", 217, 56, 51, 1},        {"frame.gif", 205, 30, 30, 1},
    {"tFrame.gif", 203, 31, 24, 1},        {"base.gif", 136, 74, 54, 1},
    {"topBar.gif", 186, 73, 26, 1},        {"dialpadUp.gif", 145, 91, 101, 1},
    {"dialpadDown.gif", 144, 91, 101, 1},  {"btUp.gif", 209, 98, 25, 1},
    {"btDown.gif", 208, 98, 25, 1},        {"btMinUp.gif", 104, 23, 17, 1},
    {"btMinDown.gif", 103, 23, 17, 1},     {"btCloseUp.gif", 218, 23, 17, 1},
    {"btCloseDown.gif", 219, 23, 17, 1},   {"btLUp.gif", 216, 33, 30, 1},
    {"btLDown.gif", 215, 33, 30, 1},       {"btENDUp.gif", 155, 69, 17, 1},
    {"btENDDown.gif", 154, 69, 19, 1},     {"btACMUp.gif", 211, 29, 12, 1},
    {"btACMDown.gif", 210, 29, 12, 1},     {"slSmall.gif", 204, 8, 15, 1},
    {"btInfo.gif", 214, 42, 12, 3},        {"btSw.gif", 196, 20, 11, 2},
    {"cornerLogoUp.gif", 0, 42, 22, 1},    {"cornerLogoDown.gif", 0, 42, 22, 1},
    {"bt_mute_ud.gif", 0, 68, 15, 4},      {"bt_lock_ud.gif", 0, 68, 15, 4},
    {"bt_pin_ud.gif", 0, 68, 15, 4},       {"fg_call.gif", 0, 24, 11, 1},
    {"fg_stop.gif", 0, 23, 14, 1},         {"fg_chat.gif", 0, 49, 12, 1},
    {"bt_DnldCancel.gif", 0, 134, 21, 2},  {"bt_DnldOK.gif", 0, 134, 21, 2},
};

SkinImage skinImages[kSkinPictureCount];

namespace {

std::string g_folder;

// Leaves the resource number alone: loadSkinImage sets it afterwards, and freeAllSkinImages clears
// it separately.
void Empty(SkinImage* image) {
  image->bitmap.Clear();
  image->width = image->height = 0;
  image->fileName[0] = 0;
}

// The replacement picture in "<folder>/img": names compare without case, as they did on the
// file system the skins were first made for.
bool LoadReplacement(const char* fileName, Bitmap* out) {
  if (g_folder.empty()) return false;
  std::string dir = g_folder + "/img";
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, fileName) == 0) {
      // The path is copied out at once, because the entry belongs to the directory stream closed
      // below.
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return !found.empty() && LoadPictureFile(found.c_str(), out) == 0;
}

}  // namespace

// Affects later loads only; pictures already loaded stay until they are loaded again. Null selects
// the built-in pictures.
void setSkinFolder(const char* dataFolder) { g_folder = dataFolder ? dataFolder : ""; }

// Returns 0 and hands out a pointer into the compiled-in data, which the caller must not free. On
// -1 the outputs are untouched; either output may be null.
int findBuiltInPicture(const char* name, const uint8_t** bytes, int* length) {
  if (!name) return -1;
  size_t n = std::strlen(name);
  for (int i = 0; i < kBuiltInPictureCount; ++i) {
    const BuiltInPicture& p = kBuiltInPictures[i];
    if (std::strlen(p.name) != n) continue;
    bool same = true;
    for (size_t k = 0; k < n && same; ++k) {
      // Setting bit 0x20 folds ASCII capitals to small letters ('F' 0x46 becomes 'f' 0x66); digits
      // and the dot already have that bit.
      same = (static_cast<uint8_t>(p.name[k]) | 0x20) == (static_cast<uint8_t>(name[k]) | 0x20);
    }
    if (!same) continue;
    if (bytes) *bytes = p.bytes;
    if (length) *length = p.size;
    return 0;
  }
  return -1;
}

// The image is emptied first, so any failure leaves it empty, without a file name but with its
// resource number. Returns 0 on success and -1 otherwise.
int loadSkinImage(SkinImage* image, int resourceNumber, const char* fileName) {
  if (!image) return -1;
  Empty(image);
  image->resourceNumber = resourceNumber;
  if (!fileName || !*fileName) return -1;
  bool ok = LoadReplacement(fileName, &image->bitmap);
  if (!ok) {
    // A replacement that is missing or does not decode leaves the built-in picture in use.
    const uint8_t* bytes = nullptr;
    int length = 0;
    ok = findBuiltInPicture(fileName, &bytes, &length) == 0 && DecodePicture(bytes, length, &image->bitmap) == 0;
  }
  // A picture that decodes to an empty bitmap counts as a failure too.
  if (!ok || image->bitmap.empty()) {
    Empty(image);
    return -1;
  }
  image->width = image->bitmap.width();
  image->height = image->bitmap.height();
  std::snprintf(image->fileName, sizeof image->fileName, "%s", fileName);
  // The context is given the address of this image's own bitmap, so the two have to stay together.
  image->dc.SelectBitmap(&image->bitmap);
  return 0;
}

// One failing picture does not stop the rest. The result is the number loaded, which equals
// kSkinPictureCount when all succeeded.
int loadAllSkinImages() {
  freeAllSkinImages();
  int loaded = 0;
  for (int i = 0; i < kSkinPictureCount; ++i) {
    if (loadSkinImage(&skinImages[i], kSkinPictureTable[i].resourceNumber, kSkinPictureTable[i].name) == 0) ++loaded;
  }
  return loaded;
}

void freeAllSkinImages() {
  for (SkinImage& image : skinImages) {
    Empty(&image);
    image.resourceNumber = 0;
  }
}

// Finds the slot by its table name, whether or not its picture was loaded; describeSkinImage tells
// an empty slot apart.
SkinImage* skinImageByName(const char* fileName) {
  if (!fileName) return nullptr;
  for (int i = 0; i < kSkinPictureCount; ++i) {
    if (strcasecmp(kSkinPictureTable[i].name, fileName) == 0) return &skinImages[i];
  }
  return nullptr;
}

int describeSkinImage(const SkinImage* image, const Dc** dc, Size* size) {
  if (!image || image->bitmap.empty()) return -1;
  if (dc) *dc = &image->dc;
  if (size) *size = Size{image->width, image->height};
  return 0;
}

ImageStrip::ImageStrip(const SkinImage* image, int mode_, int frames_) : mode(mode_), frames(std::max(1, frames_)) {
  if (!image || image->bitmap.empty()) return;
  dc = &image->dc;
  // A picture 68 pixels wide with 4 frames gives frames of 17. One narrower than its frame count
  // gives 0 and leaves the strip invalid.
  frameWidth = image->width / frames;
  frameHeight = image->height;
  valid = frameWidth != 0 && frameHeight != 0;
}

void drawStrip(const ImageStrip* strip, Dc& dc, int x, int y, int width, int height, int sourceX, int sourceY,
               int frameIndex) {
  if (!strip || !strip->valid || !strip->dc) return;
  if (frameIndex < 0 || frameIndex >= strip->frames) frameIndex = 0;
  int fw = strip->frameWidth, fh = strip->frameHeight;
  // The copied part is limited by both the target and the frame: width 50, source offset 10 and a
  // frame of 98 copy 40 pixels. The scaling modes below ignore the offsets, but an offset beyond
  // the target makes them draw nothing as well.
  int copyWidth = std::min(width - sourceX, fw);
  int copyHeight = std::min(height - sourceY, fh);
  if (copyWidth < 0 || copyHeight < 0) return;
  switch (strip->mode) {
    case kStripStretch:
      StretchBlt(dc, x, y, width, height, *strip->dc, frameIndex * fw, 0, fw, fh, kSrcCopy);
      return;
    case kStripTransparent:
      TransparentBlt(dc, x, y, width, height, *strip->dc, frameIndex * fw, 0, fw, fh, strip->transparentColor);
      return;
    case kStripCentre:
      // Centring shifts the target, by 11 for a 98-pixel frame in 120, and then shares the plain
      // copy with its extra offsets.
      x += (width - fw) / 2;
      y += (height - fh) / 2;
      [[fallthrough]];
    default:
      BitBlt(dc, x + strip->xOffset, y + strip->yOffset, copyWidth, copyHeight, *strip->dc,
             sourceX + frameIndex * fw, sourceY, kSrcCopy);
      return;
  }
}

FrameImage::FrameImage(const SkinImage* image, int borderWidth_, int borderHeight_, int frames_)
    : borderHeight(borderHeight_), borderWidth(borderWidth_), frames(std::max(1, frames_)) {
  if (!image || image->bitmap.empty()) return;
  dc = &image->dc;
  frameWidth = image->width / frames;
  frameHeight = image->height;
}

// Repeats the middle block of the frame picture over the inside of the rectangle. Returns -2, with
// nothing drawn, when the picture is unusable or the rectangle is under one and a half borders
// wide or high.
int tileFrameCentre(const FrameImage* frame, Dc& dc, int left, int top, int right, int bottom, int frameIndex) {
  if (!frame || !frame->valid()) return -2;
  int w = right - left, h = bottom - top;
  int bx = frame->borderWidth, by = frame->borderHeight;
  if (2 * w < 3 * bx || 2 * h < 3 * by) return -2;
  if (frameIndex < 0 || frameIndex >= frame->frames) frameIndex = 0;
  int fw = frame->frameWidth, fh = frame->frameHeight;
  int blockW = fw - 2 * bx, blockH = fh - 2 * by;
  // The loops advance by the block size, so a size of zero or less would keep them from ending.
  if (blockW <= 0 || blockH <= 0) return -2;
  // For a 30-pixel frame with border 9 in a width of 100, tiling starts 14 pixels in and covers
  // 72, six blocks of 12. drawFrameBorder covers 16 pixels at each side, so the two overlap by 2
  // and leave no gap.
  int l = std::min(fw, w) / 2 - 1, m = std::min(fh, h) / 2 - 1;
  int x1 = right - l, y1 = bottom - m;
  for (int y = top + m; y < y1; y += blockH) {
    for (int x = left + l; x < x1; x += blockW) {
      // The last column and row are cut so that tiles stop at the far edge.
      BitBlt(dc, x, y, std::min(blockW, x1 - x), std::min(blockH, y1 - y), *frame->dc, bx + frameIndex * fw, by,
             kSrcCopy);
    }
  }
  return 0;
}

// Draws the four corners at their own size and repeats the strips between them along each side.
// The centre is left to tileFrameCentre.
int drawFrameBorder(const FrameImage* frame, Dc& dc, int left, int top, int right, int bottom, int frameIndex) {
  if (!frame || !frame->valid()) return -1;
  int w = right - left, h = bottom - top;
  int bx = frame->borderWidth, by = frame->borderHeight;
  if (h < by) return -1;
  if (frameIndex < 0 || frameIndex >= frame->frames) frameIndex = 0;
  int fw = frame->frameWidth, fh = frame->frameHeight;
  int sx0 = frameIndex * fw;  // this frame's left edge in the picture
  // Corners take half the frame plus one pixel. In a target narrower than the frame they take half
  // of that instead: at width 20 each is 11 wide, and they overlap in the middle.
  int cw = std::min(fw, w) / 2 + 1, ch = std::min(fh, h) / 2 + 1;
  const Dc& src = *frame->dc;
  int stepX = fw - 2 * bx, stepY = fh - 2 * by;
  // Frames lie side by side, so every frame's strips start at row 0 (and end at the
  // picture's last row) whatever the frame index.
  if (fw < w && stepX > 0) {
    for (int x = left + cw; x < right - cw; x += stepX) {
      int n = std::min(stepX, right - cw - x);
      BitBlt(dc, x, top, n, ch, src, sx0 + bx, 0, kSrcCopy);
      BitBlt(dc, x, bottom - ch, n, ch, src, sx0 + bx, fh - ch, kSrcCopy);
    }
  }
  if (fh < h && stepY > 0) {
    for (int y = top + ch; y < bottom - ch; y += stepY) {
      int n = std::min(stepY, bottom - ch - y);
      BitBlt(dc, left, y, cw, n, src, sx0, by, kSrcCopy);
      BitBlt(dc, right - cw, y, cw, n, src, sx0 + fw - cw, by, kSrcCopy);
    }
  }
  BitBlt(dc, left, top, cw, ch, src, sx0, 0, kSrcCopy);
  // Right-hand corners are read back from this frame's right edge, so they stay within the frame
  // when several share the picture.
  BitBlt(dc, right - cw, top, cw, ch, src, sx0 + fw - cw, 0, kSrcCopy);
  BitBlt(dc, left, bottom - ch, cw, ch, src, sx0, fh - ch, kSrcCopy);
  BitBlt(dc, right - cw, bottom - ch, cw, ch, src, sx0 + fw - cw, fh - ch, kSrcCopy);
  return 0;
}

}  // namespace zolu
