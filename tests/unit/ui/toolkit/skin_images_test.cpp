/*
 * Checks how skin pictures are found, loaded and drawn. The loading tests compare the built-in
 * table with the files behind it and let a temporary folder override single pictures. The drawing
 * tests build small pictures in memory whose colours tell where each pixel came from, draw them
 * through ImageStrip or FrameImage views into a black bitmap, and read single pixels back. The
 * skin folder and the skinImages array are global, so the fixture resets both around the tests.
 */
#include "ui/toolkit/skin_images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/draw.h"
#include "ui/toolkit/skin_builtin.h"

namespace zolu {
namespace {

// A 24-bit Windows BMP of one colour.
std::vector<uint8_t> SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // BMP rows are padded to a multiple of four bytes. For a width of 5 that is 15 bytes of pixels
  // rounded up to 16, so a picture of 5 by 4 takes 54 + 64 = 118 bytes.
  int row = (w * 3 + 3) & ~3;
  int size = 54 + row * h;
  std::vector<uint8_t> out(size, 0);
  // BMP header numbers are little-endian; writing them byte by byte keeps the result independent
  // of the host.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, size);
  // The pixels start after the 14 byte file header and the 40 byte information header.
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  out[26] = 1;
  out[28] = 24;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &out[54 + y * row + x * 3];
      // BMP stores the bytes of a pixel as blue, green, red.
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A failed ASSERT leaves this helper but not the test that called it, which goes on without the
  // file.
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

class SkinTest : public ::testing::Test {
 protected:
  // Without this, a folder set by an earlier test could replace built-in pictures in the next one.
  void SetUp() override { setSkinFolder(nullptr); }
  void TearDown() override {
    setSkinFolder(nullptr);
    freeAllSkinImages();
  }
};

TEST_F(SkinTest, AllPicturesLoadWithTheirSizesFormatsAndFrames) {
  // Format of each built-in file, in table order.
  const char* formats[kSkinPictureCount] = {
      "GIF87a", "GIF89a", "GIF87a", "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF87a", "GIF87a", "GIF87a", "GIF87a",
      "GIF87a", "GIF87a", "GIF87a", "GIF87a", "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF87a", "GIF87a", "BM",
      "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF89a", "GIF89a"};
  EXPECT_EQ(kBuiltInPictureCount, kSkinPictureCount);
  EXPECT_EQ(loadAllSkinImages(), kSkinPictureCount);
  for (int i = 0; i < kSkinPictureCount; ++i) {
    const SkinPictureInfo& info = kSkinPictureTable[i];
    const SkinImage& image = skinImages[i];
    SCOPED_TRACE(info.name);
    EXPECT_EQ(image.width, info.width);
    EXPECT_EQ(image.height, info.height);
    EXPECT_EQ(image.resourceNumber, info.resourceNumber);
    EXPECT_STREQ(image.fileName, info.name);
    // Frames lie side by side with equal widths, so a remainder would make the later frames drift.
    EXPECT_EQ(info.width % info.frames, 0);
    ImageStrip strip(&image, kStripPlain, info.frames);
    EXPECT_TRUE(strip.valid);
    EXPECT_EQ(strip.frameWidth * info.frames, info.width);
    const uint8_t* bytes = nullptr;
    int length = 0;
    ASSERT_EQ(findBuiltInPicture(info.name, &bytes, &length), 0);
    // The longest signature in the table has six characters, so this check keeps the comparison
    // below inside the data.
    ASSERT_GT(length, 6);
    EXPECT_EQ(std::memcmp(bytes, formats[i], std::strlen(formats[i])), 0);
    if (formats[i][0] == 'B') {
      EXPECT_EQ(bytes[28], 24);  // bits per pixel
    }
    // The look-up must return the very slot in the global array, not an equal picture elsewhere.
    EXPECT_EQ(skinImageByName(info.name), &skinImages[i]);
  }
}

TEST_F(SkinTest, BuiltInLookUpIgnoresCaseButNotLength) {
  const uint8_t* bytes = nullptr;
  int length = 0;
  EXPECT_EQ(findBuiltInPicture("SCREEN.GIF", &bytes, &length), 0);
  EXPECT_EQ(findBuiltInPicture("btacmup.gif", &bytes, &length), 0);
  // One character too many and one too few: a comparison that stopped at the shorter name would
  // accept either of them.
  EXPECT_EQ(findBuiltInPicture("btUp.gif1", &bytes, &length), -1);
  EXPECT_EQ(findBuiltInPicture("btUp.gi", &bytes, &length), -1);
  EXPECT_EQ(findBuiltInPicture("", &bytes, &length), -1);
  EXPECT_EQ(findBuiltInPicture(nullptr, &bytes, &length), -1);
}

TEST_F(SkinTest, PictureInTheImgFolderReplacesTheBuiltInOne) {
  // The process number keeps test runs that share a temporary directory apart.
  std::string dir = testing::TempDir() + "zolu_skin_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/img").c_str(), 0700);
  WriteFile(dir + "/img/BTUP.GIF", SolidBmp(5, 4, 200, 10, 20));  // any case, any format
  WriteFile(dir + "/img/btDown.gif", {'n', 'o', 'p', 'e'});       // broken: the built-in stays
  // The folder handed over is the parent; the pictures are looked up in its "img" subfolder.
  setSkinFolder(dir.c_str());
  SkinImage up, down, missing;
  EXPECT_EQ(loadSkinImage(&up, 209, "btUp.gif"), 0);
  EXPECT_EQ(up.width, 5);
  EXPECT_EQ(up.height, 4);
  EXPECT_EQ(up.bitmap.Pixel(2, 2), ArgbFromColor(Rgb(200, 10, 20)));
  EXPECT_EQ(loadSkinImage(&down, 208, "btDown.gif"), 0);
  // 98 is the width of the built-in picture, which shows that the load fell back instead of
  // failing.
  EXPECT_EQ(down.width, 98);
  EXPECT_EQ(loadSkinImage(&missing, 0, "nothing.gif"), -1);
  const Dc* dc = nullptr;
  Size size;
  EXPECT_EQ(describeSkinImage(&missing, &dc, &size), -1);
  EXPECT_EQ(describeSkinImage(&up, &dc, &size), 0);
  // The description points at the image's own drawing context, so it must not be used after the
  // image is gone.
  EXPECT_EQ(dc, &up.dc);
  EXPECT_EQ(size.cx, 5);
  ImageStrip invalid(&missing, kStripPlain, 1);
  EXPECT_FALSE(invalid.valid);
  // The files go first, because rmdir removes only empty directories.
  std::remove((dir + "/img/BTUP.GIF").c_str());
  std::remove((dir + "/img/btDown.gif").c_str());
  rmdir((dir + "/img").c_str());
  rmdir(dir.c_str());
}

// A picture of distinct colours: column x, row y -> (x, y, 7).
void Gradient(SkinImage* image, int w, int h) {
  image->bitmap.Create(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image->bitmap.SetPixel(x, y, ArgbFromColor(Rgb(x, y, 7)));
  }
  // No loader runs here, so the size and the drawing context have to be set by hand to match the
  // bitmap. The views read them from the image.
  image->width = w;
  image->height = h;
  image->dc.SelectBitmap(&image->bitmap);
}

TEST_F(SkinTest, StripDrawsTheChosenFrame) {
  SkinImage pic;
  Gradient(&pic, 42, 12);  // three 14 x 12 frames, like the information button
  ImageStrip strip(&pic, kStripPlain, 3);
  Bitmap target(20, 20, 0xFF000000u);
  Dc dc(&target);
  // Frame 2 starts at picture column 2 * 14 = 28. Its first pixel lands at (1, 1) and its last,
  // column 28 + 13 = 41 and row 11, at (14, 12). Column 15 is already outside.
  drawStrip(&strip, dc, 1, 1, 14, 12, 0, 0, 2);
  EXPECT_EQ(ColorFromArgb(target.Pixel(1, 1)), Rgb(28, 0, 7));
  EXPECT_EQ(ColorFromArgb(target.Pixel(14, 12)), Rgb(41, 11, 7));
  EXPECT_EQ(target.Pixel(15, 1), 0xFF000000u);
  drawStrip(&strip, dc, 1, 1, 14, 12, 0, 0, 9);  // beyond the last frame: frame 0
  EXPECT_EQ(ColorFromArgb(target.Pixel(1, 1)), Rgb(0, 0, 7));
  // Source offsets skip the hidden part; the copy is limited to the frame.
  target.Create(20, 20, 0xFF000000u);
  // Frame 1 starts at column 14, so an offset of 3 makes column 17 the first one drawn.
  drawStrip(&strip, dc, 0, 0, 14, 12, 3, 2, 1);
  EXPECT_EQ(ColorFromArgb(target.Pixel(0, 0)), Rgb(17, 2, 7));
  EXPECT_EQ(target.Pixel(11, 0) >> 24, 0xFFu);
  EXPECT_EQ(target.Pixel(0, 10), 0xFF000000u);  // copy height 12 - 2
}

TEST_F(SkinTest, CentreStretchAndTransparentModes) {
  SkinImage pic;
  pic.bitmap.Create(4, 2, 0xFFFFFFFFu);
  pic.bitmap.SetPixel(1, 0, 0xFFFF0000u);
  pic.width = 4;
  pic.height = 2;
  pic.dc.SelectBitmap(&pic.bitmap);
  Bitmap target(10, 10, 0xFF000000u);
  Dc dc(&target);
  ImageStrip centre(&pic, kStripCentre, 1);
  drawStrip(&centre, dc, 0, 0, 10, 10, 0, 0, 0);
  EXPECT_EQ(target.Pixel(4, 4), 0xFFFF0000u);  // (10 - 4) / 2 + 1, (10 - 2) / 2
  ImageStrip transparent(&pic, kStripTransparent, 1);
  // The drawing context made earlier stays in use, so it has to follow the bitmap through its
  // re-creation.
  target.Create(8, 4, 0xFF000000u);
  drawStrip(&transparent, dc, 0, 0, 8, 4, 0, 0, 0);
  EXPECT_EQ(target.Pixel(0, 0), 0xFF000000u);  // white left out
  EXPECT_EQ(target.Pixel(2, 0), 0xFFFF0000u);  // scaled x2
  EXPECT_EQ(target.Pixel(3, 1), 0xFFFF0000u);
  ImageStrip stretch(&pic, kStripStretch, 1);
  // The target is not cleared before this call. Pixel (0, 0) is still black from the transparent
  // drawing, so white there shows that this mode copies white too.
  drawStrip(&stretch, dc, 0, 0, 8, 4, 0, 0, 0);
  EXPECT_EQ(target.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(SkinTest, FrameCentreNeedsOneAndAHalfBorders) {
  SkinImage pic;
  Gradient(&pic, 30, 30);
  FrameImage frame(&pic, 9, 9, 1);
  Bitmap target(60, 60, 0xFF000000u);
  Dc dc(&target);
  // One and a half borders of 9 are 13.5 pixels: a width of 13 is refused and leaves the target
  // untouched, 14 is accepted.
  EXPECT_EQ(tileFrameCentre(&frame, dc, 0, 0, 13, 40, 0), -2);
  EXPECT_EQ(target.Pixel(6, 20), 0xFF000000u);
  EXPECT_EQ(tileFrameCentre(&frame, dc, 0, 0, 14, 40, 0), 0);
  EXPECT_EQ(drawFrameBorder(&frame, dc, 0, 0, 40, 8, 0), -1);  // lower than the border
}

TEST_F(SkinTest, NineSliceCoversARectangleFromThePicture) {
  SkinImage pic;
  Gradient(&pic, 30, 30);
  FrameImage frame(&pic, 9, 9, 1);
  Bitmap target(100, 60, 0xFF000000u);
  Dc dc(&target);
  // The centre goes first and the border second, because they overlap: the centre begins at 14
  // while the corners reach through pixel 15. At (15, 44) the corner's colour is the expected one.
  ASSERT_EQ(tileFrameCentre(&frame, dc, 0, 0, 100, 60, 0), 0);
  ASSERT_EQ(drawFrameBorder(&frame, dc, 0, 0, 100, 60, 0), 0);
  // Corners are the picture's corners (16 x 16 = 30 / 2 + 1).
  EXPECT_EQ(ColorFromArgb(target.Pixel(0, 0)), Rgb(0, 0, 7));
  // The right corners start at column 100 - 16 = 84 and show the picture from column 30 - 16 = 14.
  // The lower ones start at row 60 - 16 = 44, which shows picture row 14.
  EXPECT_EQ(ColorFromArgb(target.Pixel(99, 59)), Rgb(29, 29, 7));
  EXPECT_EQ(ColorFromArgb(target.Pixel(84, 0)), Rgb(14, 0, 7));
  EXPECT_EQ(ColorFromArgb(target.Pixel(15, 44)), Rgb(15, 14, 7));
  // Top edge: picture columns 9..20 repeated after the corner.
  EXPECT_EQ(ColorFromArgb(target.Pixel(16, 0)), Rgb(9, 0, 7));
  // The repeated block is 12 columns wide, so column 16 + 12 = 28 shows picture column 9 again.
  EXPECT_EQ(ColorFromArgb(target.Pixel(28, 3)), Rgb(9, 3, 7));
  // Inside: the 12 x 12 interior block tiled from (14, 14).
  EXPECT_EQ(ColorFromArgb(target.Pixel(50, 30)), Rgb(9 + (50 - 14) % 12, 9 + (30 - 14) % 12, 7));
  // Everything is covered.
  for (int y = 0; y < 60; ++y) {
    // The gradient has 7 in its blue part throughout, so a black pixel can only be one that was
    // not drawn.
    for (int x = 0; x < 100; ++x) ASSERT_NE(target.Pixel(x, y), 0xFF000000u) << x << "," << y;
  }
}

TEST_F(SkinTest, InvalidViewsDrawNothing) {
  SkinImage empty;
  FrameImage frame(&empty, 9, 9, 1);
  ImageStrip strip(&empty, kStripPlain, 1);
  Bitmap target(20, 20, 0xFF000000u);
  Dc dc(&target);
  // A 20 by 20 rectangle is large enough for a border of 9, so these results come from the empty
  // picture and not from the size.
  EXPECT_EQ(tileFrameCentre(&frame, dc, 0, 0, 20, 20, 0), -2);
  EXPECT_EQ(drawFrameBorder(&frame, dc, 0, 0, 20, 20, 0), -1);
  // drawStrip has no result checked here, so the untouched bitmap is the evidence that it drew
  // nothing.
  drawStrip(&strip, dc, 0, 0, 20, 20, 0, 0, 0);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(target.Pixel(x, y), 0xFF000000u);
  }
}

}  // namespace
}  // namespace zolu
