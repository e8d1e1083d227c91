/*
 * Paints into very small bitmaps in memory and reads single pixels back, so each expectation can
 * be worked out by hand. A Dc is put on a bitmap and carries the origin, clip, pen, brush and line
 * position that the drawing calls then use; a block copy takes two of them, target first. Pixels
 * read from a bitmap carry alpha in the top byte, whereas brushes, pens and GetPixel use Rgb
 * values. The tests mostly probe both sides of a border, because right and bottom edges are
 * exclusive.
 */
#include <gtest/gtest.h>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/draw.h"

namespace zolu {
namespace {

// All four have alpha 0xFF, as copying skips source pixels with alpha 0.
constexpr Argb kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

TEST(Bitmap, NewBitmapIsOpaqueBlack) {
  Bitmap b(3, 2);
  EXPECT_EQ(b.Pixel(2, 1), kBlack);
  EXPECT_FALSE(b.HasTransparency());
  EXPECT_EQ(b.Pixel(3, 0), 0u);  // outside
  // A negative size is refused with -1.
  EXPECT_EQ(b.Create(-1, 4), -1);
}

TEST(Draw, FillRespectsOriginAndClip) {
  Bitmap b(10, 10);
  Dc dc(&b);
  dc.SetOrigin(2, 3);
  // The clip is given in logical coordinates, so the origin set before it shifts it by (2, 3).
  Rect clip{0, 0, 4, 4};
  dc.SetClip(&clip);  // device (2,3)-(6,7)
  // The rectangle is far larger than the clip on every side, so the clip alone decides what is
  // painted: column 5 is the last one inside and column 6 the first outside.
  FillRect(dc, Rect{-5, -5, 20, 20}, SolidBrush(Rgb(255, 0, 0)));
  EXPECT_EQ(b.Pixel(2, 3), kRed);
  EXPECT_EQ(b.Pixel(5, 6), kRed);
  EXPECT_EQ(b.Pixel(6, 6), kBlack);
  EXPECT_EQ(b.Pixel(1, 3), kBlack);
  // Logical (0, 0) is device (2, 3), the first pixel filled.
  EXPECT_EQ(GetPixel(dc, 0, 0), Rgb(255, 0, 0));
}

TEST(Draw, FrameRectDrawsOnlyTheEdge) {
  Bitmap b(6, 6);
  Dc dc(&b);
  FrameRect(dc, Rect{1, 1, 5, 5}, SolidBrush(Rgb(0, 0, 255)));
  EXPECT_EQ(b.Pixel(1, 1), kBlue);
  // Right and bottom are exclusive, so the frame's last column and row are 4, not 5.
  EXPECT_EQ(b.Pixel(4, 4), kBlue);
  EXPECT_EQ(b.Pixel(2, 2), kBlack);
  EXPECT_EQ(b.Pixel(5, 5), kBlack);
}

TEST(Blit, BitBltCopiesAndSkipsTransparentSourcePixels) {
  Bitmap src(4, 1);
  src.SetPixel(0, 0, kRed);
  src.SetPixel(1, 0, 0x0000FF00u);  // transparent (alpha 0)
  src.SetPixel(2, 0, kGreen);
  src.SetPixel(3, 0, kBlue);
  Bitmap dst(4, 1, 0xFF808080u);
  Dc s(&src), d(&dst);
  // Source columns 1 to 3 land on target columns 0 to 2. The red pixel at source column 0 is not
  // part of the copy.
  EXPECT_EQ(BitBlt(d, 0, 0, 3, 1, s, 1, 0, kSrcCopy), 0);
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF808080u);  // left out
  EXPECT_EQ(dst.Pixel(1, 0), kGreen);
  EXPECT_EQ(dst.Pixel(2, 0), kBlue);
  EXPECT_EQ(dst.Pixel(3, 0), 0xFF808080u);  // beyond the width
}

TEST(Blit, RasterOperations) {
  struct Case {
    uint32_t rop;
    // Worked from source 0F0F0F and target 00FF00: exclusive or gives 0FF00F, and gives 000F00, or
    // gives 0FFF0F. The result stays opaque in each case, although a plain exclusive or of the two
    // alphas would give 0.
    Argb expect;
  } cases[] = {
      {kSrcCopy, 0xFF0F0F0Fu},   {kNotSrcCopy, 0xFFF0F0F0u}, {kSrcInvert, 0xFF0FF00Fu},
      {kSrcAnd, 0xFF000F00u},    {kSrcPaint, 0xFF0FFF0Fu},   {kDstInvert, 0xFFFF00FFu},
      {kBlackness, 0xFF000000u}, {kWhiteness, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    Bitmap src(1, 1, 0xFF0F0F0Fu), dst(1, 1, 0xFF00FF00u);
    Dc s(&src), d(&dst);
    BitBlt(d, 0, 0, 1, 1, s, 0, 0, c.rop);
    EXPECT_EQ(dst.Pixel(0, 0), c.expect) << std::hex << c.rop;
  }
}

TEST(Blit, BlitOutsideTheSourceLeavesTheTarget) {
  Bitmap src(2, 2, kRed), dst(4, 4, kBlue);
  Dc s(&src), d(&dst);
  // Target (x, y) reads source (x - 1, y - 1). Only target columns and rows 1 and 2 meet the 2 x 2
  // source; (0, 0) would read (-1, -1) and (3, 3) would read (2, 2), so both keep their blue.
  BitBlt(d, 0, 0, 4, 4, s, -1, -1, kSrcCopy);
  EXPECT_EQ(dst.Pixel(0, 0), kBlue);
  EXPECT_EQ(dst.Pixel(1, 1), kRed);
  EXPECT_EQ(dst.Pixel(2, 2), kRed);
  EXPECT_EQ(dst.Pixel(3, 3), kBlue);
}

TEST(Blit, StretchDoublesNearestPixel) {
  Bitmap src(2, 1);
  src.SetPixel(0, 0, kRed);
  src.SetPixel(1, 0, kGreen);
  Bitmap dst(4, 2);
  Dc s(&src), d(&dst);
  // Each source pixel covers two columns and two rows: target columns 0 and 1 read source 0,
  // columns 2 and 3 read source 1.
  StretchBlt(d, 0, 0, 4, 2, s, 0, 0, 2, 1, kSrcCopy);
  EXPECT_EQ(dst.Pixel(0, 0), kRed);
  EXPECT_EQ(dst.Pixel(1, 1), kRed);
  EXPECT_EQ(dst.Pixel(2, 0), kGreen);
  EXPECT_EQ(dst.Pixel(3, 1), kGreen);
  // Shrinking picks every other pixel.
  Bitmap wide(4, 1);
  for (int x = 0; x < 4; ++x) wide.SetPixel(x, 0, x % 2 ? kBlue : kRed);
  Bitmap narrow(2, 1);
  Dc w(&wide), n(&narrow);
  // Target columns 0 and 1 read source columns 0 and 2, both red. Averaging the pixels would have
  // mixed in the blue ones.
  StretchBlt(n, 0, 0, 2, 1, w, 0, 0, 4, 1, kSrcCopy);
  EXPECT_EQ(narrow.Pixel(0, 0), kRed);
  EXPECT_EQ(narrow.Pixel(1, 0), kRed);
}

TEST(Blit, TransparentBltLeavesTheKeyColourOut) {
  Bitmap src(3, 1);
  src.SetPixel(0, 0, 0xFFFFFFFFu);  // white: the default key of the skin strips
  src.SetPixel(1, 0, kRed);
  src.SetPixel(2, 0, 0xFFFFFFFEu);  // almost white stays
  Bitmap dst(3, 1, kBlue);
  Dc s(&src), d(&dst);
  // The key must match exactly: a blue channel of 0xFE instead of 0xFF is enough to have the pixel
  // copied.
  TransparentBlt(d, 0, 0, 3, 1, s, 0, 0, 3, 1, Rgb(255, 255, 255));
  EXPECT_EQ(dst.Pixel(0, 0), kBlue);
  EXPECT_EQ(dst.Pixel(1, 0), kRed);
  EXPECT_EQ(dst.Pixel(2, 0), 0xFFFFFFFEu);
}

TEST(Blit, AlphaBlendMixes) {
  Bitmap src(1, 1, 0xFFFFFFFFu), dst(1, 1, kBlack);
  Dc s(&src), d(&dst);
  AlphaBlend(d, 0, 0, 1, 1, s, 0, 0, 128);
  // White at 128 of 255 over black gives 0x80 in each colour channel, and the target stays opaque.
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF808080u);
}

TEST(Shapes, CheckDotIsRoundAndFilled) {
  // The check item's dot: ellipse (5, 5)-(10, 10).
  Bitmap b(16, 16, 0xFFFFFFFFu);
  Dc dc(&b);
  Brush brush = SolidBrush(Rgb(0, 0, 0));
  Pen pen{kPsSolid, 1, Rgb(0, 0, 0)};
  dc.SelectBrush(&brush);
  dc.SelectPen(&pen);
  // The box covers pixels 5 to 9 both ways, so its middle is (7, 7) and the leftmost column is
  // reached only around the middle row.
  Ellipse(dc, 5, 5, 10, 10);
  EXPECT_EQ(b.Pixel(7, 7), kBlack);
  EXPECT_EQ(b.Pixel(5, 7), kBlack);
  EXPECT_EQ(b.Pixel(5, 5), 0xFFFFFFFFu);  // corner of the box is outside the circle
  EXPECT_EQ(b.Pixel(10, 7), 0xFFFFFFFFu); // right edge exclusive
}

TEST(Shapes, RectangleOutlineAndHollowBrush) {
  Bitmap b(8, 8, 0xFFFFFFFFu);
  Dc dc(&b);
  Pen pen{kPsSolid, 1, Rgb(255, 0, 0)};
  dc.SelectPen(&pen);
  Rectangle(dc, 3, 3, 12 - 4, 12 - 4);  // (3,3)-(8,8) cut by the bitmap
  EXPECT_EQ(b.Pixel(3, 3), kRed);
  EXPECT_EQ(b.Pixel(3, 6), kRed);
  // Only a pen was selected, so the white inside must survive.
  EXPECT_EQ(b.Pixel(5, 5), 0xFFFFFFFFu);  // no brush: inside untouched
}

TEST(Shapes, RoundRectCornersAreCut) {
  // The corner ellipse is 20 x 20, so its radius is 10 and the first centre lies at (10, 10).
  // Point (3, 3) is 7 away both ways, 49 + 49 = 98, within 100; point (1, 1) is 9 away, 81 + 81 =
  // 162, and is cut off.
  EXPECT_FALSE(RoundRectContains(0, 0, 100, 50, 20, 20, 0, 0));
  EXPECT_FALSE(RoundRectContains(0, 0, 100, 50, 20, 20, 99, 49));
  EXPECT_TRUE(RoundRectContains(0, 0, 100, 50, 20, 20, 10, 0));
  EXPECT_TRUE(RoundRectContains(0, 0, 100, 50, 20, 20, 0, 25));
  EXPECT_TRUE(RoundRectContains(0, 0, 100, 50, 20, 20, 3, 3));
  EXPECT_FALSE(RoundRectContains(0, 0, 100, 50, 20, 20, 1, 1));
  EXPECT_FALSE(RoundRectContains(0, 0, 100, 50, 20, 20, 100, 25));
  // With no corner size the rectangle keeps its square corners.
  EXPECT_TRUE(RoundRectContains(0, 0, 100, 50, 0, 0, 0, 0));
}

TEST(Shapes, LineExcludesTheEndPoint) {
  Bitmap b(5, 5, 0xFFFFFFFFu);
  Dc dc(&b);
  Pen pen{kPsSolid, 1, Rgb(0, 0, 0)};
  dc.SelectPen(&pen);
  dc.MoveTo(0, 2);
  LineTo(dc, 4, 2);
  EXPECT_EQ(b.Pixel(0, 2), kBlack);
  EXPECT_EQ(b.Pixel(3, 2), kBlack);
  EXPECT_EQ(b.Pixel(4, 2), 0xFFFFFFFFu);
  // The position moves to the end point even though that pixel is not drawn, so a following line
  // starts there and paints it.
  EXPECT_EQ(dc.position().x, 4);
}

}  // namespace
}  // namespace zolu
