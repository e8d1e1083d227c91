/*
 * Decodes tiny pictures built in memory and checks colour, alpha and row order pixel by pixel,
 * then feeds in data that must fail. Decoding bytes and loading a file both return 0 or a negative
 * code and fill a bitmap passed by the caller. The file loader tells a file it could not open from
 * one it could not decode.
 */
#include "platform/gfx/picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zolu {
namespace {

// A 2 x 1 GIF89a: a red pixel and a transparent one.
const uint8_t kTransparentGif[] = {
    'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
    0xFF, 0, 0, 0, 0, 0,                                   // red, black
    0x21, 0xF9, 4, 1, 0, 0, 1, 0,                          // graphic control: index 1 transparent
    0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                       // image 2 x 1
    2, 2, 0x44, 0x0A, 0, 0x3B};

// 2 x 2 24-bit BMP: bottom row blue, green; top row red, white.
std::vector<uint8_t> Bmp24() {
  std::vector<uint8_t> b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,
                            1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0};
  // Each pixel is stored blue, green, red. Two pixels take 6 bytes and a row is padded to a
  // multiple of 4, so there are 2 x 8 = 16 bytes after the 54 of the headers, 70 in all.
  const uint8_t rows[] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0,  0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
  b.insert(b.end(), rows, rows + sizeof rows);
  return b;
}

TEST(Picture, GifTransparencyBecomesAlpha) {
  Bitmap b;
  ASSERT_EQ(DecodePicture(kTransparentGif, sizeof kTransparentGif, &b), 0);
  ASSERT_EQ(b.width(), 2);
  ASSERT_EQ(b.height(), 1);
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);
  // Only alpha is checked, since the colour behind a fully transparent pixel is of no concern.
  EXPECT_EQ(b.Pixel(1, 0) >> 24, 0u);
  EXPECT_TRUE(b.HasTransparency());
}

TEST(Picture, Bmp24IsOpaqueAndBottomUp) {
  std::vector<uint8_t> bytes = Bmp24();
  Bitmap b;
  ASSERT_EQ(DecodePicture(bytes.data(), static_cast<int>(bytes.size()), &b), 0);
  // The first row stored is the bottom one, so it must come out at y = 1.
  EXPECT_EQ(b.Pixel(0, 1), 0xFF0000FFu);  // blue
  EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);  // green
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);  // red
  EXPECT_EQ(b.Pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_FALSE(b.HasTransparency());
}

TEST(Picture, GarbageAndMissingFilesFail) {
  const uint8_t junk[] = "not a picture at all";
  Bitmap b;
  EXPECT_EQ(DecodePicture(junk, sizeof junk, &b), -1);
  // No data at all is an ordinary failure, not a crash.
  EXPECT_EQ(DecodePicture(nullptr, 0, &b), -1);
  EXPECT_EQ(LoadPictureFile("/nonexistent/zolu/picture.gif", &b), -1);
  std::string path = testing::TempDir() + "zolu_junk.gif";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(junk, 1, sizeof junk, f);
  std::fclose(f);
  // This file exists and can be read, so the result is -2 and not the -1 of a missing file.
  EXPECT_EQ(LoadPictureFile(path.c_str(), &b), -2);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace zolu
