// The 32 skin pictures and the two ways controls draw them: ImageStrip (a picture cut into
// equal frames, drawn plain, stretched, centred or with a transparent colour) and FrameImage
// (a nine-slice frame). Pictures are built into the program; a file of the same name in the
// data folder's "img" folder takes the place of the built-in one.
#pragma once
#include <cstdint>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"

namespace zolu {

// Load order, which is also the order of kSkinPictureTable and skinImages.
enum SkinPicture : int {
  kSkinScreen, kSkinFrame, kSkinTFrame, kSkinBase, kSkinTopBar, kSkinDialpadUp, kSkinDialpadDown,
  kSkinBtUp, kSkinBtDown, kSkinBtMinUp, kSkinBtMinDown, kSkinBtCloseUp, kSkinBtCloseDown,
  kSkinBtLUp, kSkinBtLDown, kSkinBtEndUp, kSkinBtEndDown, kSkinBtAcmUp, kSkinBtAcmDown,
  kSkinSlSmall, kSkinBtInfo, kSkinBtSw, kSkinCornerLogoUp, kSkinCornerLogoDown, kSkinBtMute,
  kSkinBtLock, kSkinBtPin, kSkinFgCall, kSkinFgStop, kSkinFgChat, kSkinBtDnldCancel, kSkinBtDnldOk,
  kSkinPictureCount
};

struct SkinPictureInfo {
  const char* name;
  int resourceNumber;  // 0 = none
  int width, height;   // of the built-in picture
  int frames;          // frames the windows cut it into
};
extern const SkinPictureInfo kSkinPictureTable[kSkinPictureCount];

struct SkinImage {
  SkinImage() : dc(&bitmap) {}
  SkinImage(const SkinImage&) = delete;
  SkinImage& operator=(const SkinImage&) = delete;

  int resourceNumber = 0;
  Bitmap bitmap;  // empty when the picture could not be loaded
  Dc dc;          // has bitmap selected, for blits from the picture
  int width = 0, height = 0;
  char fileName[32] = {};
};
extern SkinImage skinImages[kSkinPictureCount];

// The data folder whose "img" sub-folder may hold replacement pictures; null or empty: none.
void setSkinFolder(const char* dataFolder);

// Fills image from "<folder>/img/<fileName>" when that file exists and decodes, else from
// the built-in picture of that name. 0, or -1 when neither gave a picture (image stays empty).
int loadSkinImage(SkinImage* image, int resourceNumber, const char* fileName);
// Empties all records, then loads the 32 pictures in table order; returns how many loaded.
int loadAllSkinImages();
void freeAllSkinImages();
// Case-insensitive look-up of a loaded picture by file name; null when unknown.
SkinImage* skinImageByName(const char* fileName);

// The built-in picture's bytes: 0 with *bytes and *length set, -1 when not built in.
// Names compare case-insensitively and must match in length.
int findBuiltInPicture(const char* name, const uint8_t** bytes, int* length);
// 0 with the DC and size of a loaded image, -1 for an empty one.
int describeSkinImage(const SkinImage* image, const Dc** dc, Size* size);

enum StripMode : int { kStripPlain = 0, kStripStretch = 1, kStripCentre = 2, kStripTransparent = 3 };

struct ImageStrip {
  ImageStrip() = default;
  ImageStrip(const SkinImage* image, int mode, int frames);

  const Dc* dc = nullptr;
  int frameWidth = 0, frameHeight = 0;
  bool valid = false;
  int mode = kStripPlain;
  int frames = 1;
  int xOffset = 0, yOffset = 0;          // added in plain and centre modes
  ColorRef transparentColor = 0xFFFFFF;  // for kStripTransparent
};
// Draws frame frameIndex (beyond the last: 0) into (x, y, width, height); sourceX/sourceY
// skip the part of the frame that lies outside the drawn area.
void drawStrip(const ImageStrip* strip, Dc& dc, int x, int y, int width, int height, int sourceX,
               int sourceY, int frameIndex);

struct FrameImage {
  FrameImage() = default;
  FrameImage(const SkinImage* image, int borderWidth, int borderHeight, int frames);
  bool valid() const { return dc != nullptr && frameWidth > 0 && frameHeight > 0; }

  int mode = 0;  // text buttons set 1
  int borderHeight = 0, borderWidth = 0;
  int frameWidth = 0, frameHeight = 0;
  const Dc* dc = nullptr;
  int frames = 1;
};
// The nine-slice frame's inside, tiled over (left, top, right, bottom): 0, or -2 when the
// rectangle is narrower or lower than 1.5 borders (or the frame is invalid).
int tileFrameCentre(const FrameImage* frame, Dc& dc, int left, int top, int right, int bottom, int frameIndex);
// Edges and corners: 0, or -1 when the rectangle is lower than the border (or invalid).
int drawFrameBorder(const FrameImage* frame, Dc& dc, int left, int top, int right, int bottom, int frameIndex);

}  // namespace zolu
