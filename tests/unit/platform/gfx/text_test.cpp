/*
 * Checks how text is measured, broken into lines, aligned, clipped and drawn, using a real font
 * file. Measuring tests pass kDtCalcRect, which makes DrawText return the height and adjust the
 * rectangle; drawing tests render black on a white canvas and take the bounding box of whatever
 * changed. The fixture prepares one small font, the canvas and a Dc joining them, and a test that
 * draws more than once clears the canvas in between. Expected widths come from the font itself, so
 * they do not depend on which font file was found, while heights are multiples of its 14 pixel
 * cell.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/draw.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"

namespace zolu {
namespace {

constexpr Argb kWhite = 0xFFFFFFFFu;

// Bounding box of every pixel that is no longer white (empty when nothing was drawn).
Rect Inked(const Bitmap& b) {
  // The box starts inside out, with left and top at their largest and right and bottom at 0, so
  // the first inked pixel sets all four sides. A single pixel at (3, 4) gives (3, 4)-(4, 5).
  Rect r{b.width(), b.height(), 0, 0};
  for (int y = 0; y < b.height(); ++y) {
    for (int x = 0; x < b.width(); ++x) {
      if (b.Pixel(x, y) != kWhite) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
    }
  }
  // With no ink the box is still inside out; callers get a plain zero rectangle instead.
  return r.empty() ? Rect{} : r;
}

// Shared setup for the text tests. The Dc is given plain pointers to the canvas and the font,
// which is why it is declared last: members are destroyed in reverse order, so it goes before what
// it points to.
class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    small = Font::Create("Arial", 14, 5, 500);
    ASSERT_NE(small, nullptr) << "no usable font file";
    canvas.Create(200, 80, kWhite);
    dc.SelectBitmap(&canvas);
    dc.SelectFont(small.get());
    // Without this the background of each character cell could be painted as well, and tests would
    // measure cells instead of glyphs.
    dc.SetBkMode(kTransparent);
    dc.SetTextColor(Rgb(0, 0, 0));
  }
  // Refills the same Bitmap object, so the Dc needs no new selection.
  void Clear() { canvas.Create(200, 80, kWhite); }

  std::unique_ptr<Font> small;
  Bitmap canvas;
  Dc dc;
};

// A font's average character width: a-z and the space weighted by how often
// they occur in English text.
double WeightedAverage(const Font& f) {
  const char letters[] = "abcdefghijklmnopqrstuvwxyz ";
  // One weight for each letter and the last for the space. They add up to 1000, which is why the
  // sum is divided by that.
  const int weights[] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56, 56, 17, 4, 49, 56, 71, 31, 10, 18, 3, 18, 2, 166};
  double sum = 0;
  for (int i = 0; i < 27; ++i) sum += weights[i] * f.CharWidth(static_cast<uint8_t>(letters[i]));
  return sum / 1000.0;
}

TEST_F(TextTest, ApplicationFontsHaveTheirCellHeights) {
  struct Case {
    int height, width, weight;
  } cases[] = {{14, 5, 500}, {18, 7, 800}, {34, 14, 800}};
  for (const Case& c : cases) {
    auto f = Font::Create("Arial", c.height, c.width, c.weight, kBalticCharset);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->height(), c.height);
    // The requested height is that of the whole cell, ascent and descent together, not of the
    // letters alone.
    EXPECT_EQ(f->metrics().ascent + f->metrics().descent, c.height);
    EXPECT_GT(f->metrics().aveCharWidth, 0);
    // Arial's stand-in, bold from weight 600 on.
    std::string path = f->path();
    EXPECT_TRUE(path.find("Liberation") != std::string::npos || path.find("DejaVu") != std::string::npos) << path;
    EXPECT_EQ(path.find("Bold") != std::string::npos, c.weight >= 600) << path;
    // The requested average width is met: Liberation's own is wider at 14 pixels
    // (5.4, so "Do not disturb" did not fit the tray menu) and narrower at 34.
    EXPECT_EQ(f->metrics().aveCharWidth, c.width);
    EXPECT_NEAR(WeightedAverage(*f), c.width, 0.5) << c.height;  // hinted advances move in whole pixels
  }
}

TEST_F(TextTest, WidthsAddUpWithoutKerning) {
  int w = small->TextWidth("AVAV", 4);
  // A and V are a pair that fonts commonly kern; the width must still be the plain sum of the four
  // advances.
  EXPECT_EQ(w, 2 * small->CharWidth('A') + 2 * small->CharWidth('V'));
  EXPECT_EQ(GetTextExtent(dc, "AVAV", 4).cx, w);
  EXPECT_EQ(GetTextExtent(dc, "AVAV", 4).cy, 14);
  // Baltic letters have glyphs of their own.
  EXPECT_GT(small->CharWidth(0xF0), 0);  // š
  EXPECT_GT(small->CharWidth(0xE0), 0);  // ą
  // A line feed has no width, so it cannot shift a measured line.
  EXPECT_EQ(small->CharWidth('\n'), 0);
}

TEST_F(TextTest, HorizontalAlignment) {
  Rect rect{10, 10, 190, 30};
  struct Case {
    unsigned format;
    // The other marker, -2, stands for centred text.
    int expectLeftNear;  // -1: measured from the right
  } cases[] = {{kDtLeft | kDtSingleLine, 10}, {kDtCenter | kDtSingleLine, -2}, {kDtRight | kDtSingleLine, -1}};
  int textWidth = small->TextWidth("Hello", 5);
  for (const Case& c : cases) {
    Clear();
    Rect r = rect;
    DrawText(dc, "Hello", 5, &r, c.format);
    Rect ink = Inked(canvas);
    ASSERT_FALSE(ink.empty());
    // The rectangle is 180 wide. A text 30 wide would start at 190 - 30 = 160 when right aligned
    // and at 10 + 150 / 2 = 85 when centred.
    int expectLeft = c.expectLeftNear == -1 ? 190 - textWidth : c.expectLeftNear == -2 ? 10 + (180 - textWidth) / 2 : 10;
    // Ink need not begin exactly at the text's left edge, as a glyph may leave a little space in
    // its cell, hence the margin.
    EXPECT_NEAR(ink.left, expectLeft, 2) << c.format;
    EXPECT_NEAR(ink.right, expectLeft + textWidth, 3) << c.format;
  }
}

TEST_F(TextTest, VerticalCentreAndBottomOnlyForSingleLine) {
  Rect r{0, 0, 200, 80};
  DrawText(dc, "Mg", 2, &r, kDtSingleLine | kDtVCenter);
  Rect centred = Inked(canvas);
  // The 14 pixel cell is centred in 80, from row 33 to 47, so these bounds leave room for the
  // glyph shapes but exclude the top and bottom positions.
  EXPECT_GT(centred.top, 25);
  EXPECT_LT(centred.bottom, 55);
  Clear();
  r = Rect{0, 0, 200, 80};
  DrawText(dc, "Mg", 2, &r, kDtSingleLine | kDtBottom);
  // At the bottom the cell spans rows 66 to 80.
  EXPECT_GT(Inked(canvas).bottom, 70);
  Clear();
  r = Rect{0, 0, 200, 80};
  DrawText(dc, "Mg", 2, &r, kDtVCenter);  // ignored without single line
  EXPECT_LT(Inked(canvas).top, 8);
}

TEST_F(TextTest, LinesBreakAtLineFeedsUnlessSingleLine) {
  Rect r{0, 0, 200, 0};
  // The length of -1 means up to the terminating zero. Carriage return and line feed together make
  // one break, otherwise there would be four lines.
  EXPECT_EQ(DrawText(dc, "one\r\ntwo\nthree", -1, &r, kDtCalcRect), 3 * 14);
  EXPECT_EQ(r.bottom, 42);
  // Measuring pulls the right side in from 200 to the widest line.
  EXPECT_EQ(r.right, small->TextWidth("three", 5));
  r = Rect{0, 0, 200, 0};
  EXPECT_EQ(DrawText(dc, "one\r\ntwo", -1, &r, kDtCalcRect | kDtSingleLine), 14);
}

TEST_F(TextTest, WordBreakWrapsAtTheWidth) {
  const char* text = "alpha beta gamma delta";
  // Wide enough for either expected line with 2 pixels to spare, but not for "alpha beta gamma",
  // so the break can fall in one place only.
  int width = std::max(small->TextWidth("alpha beta", 10), small->TextWidth("gamma delta", 11)) + 2;
  Rect r{0, 0, width, 0};
  int h = DrawText(dc, text, -1, &r, kDtWordBreak | kDtCalcRect);
  EXPECT_EQ(h, 2 * 14);  // "alpha beta" / "gamma delta"
  EXPECT_LE(r.right - r.left, width);
  // Drawn for real, nothing lands right of the rectangle.
  Rect draw{0, 0, width, 80};
  DrawText(dc, text, -1, &draw, kDtWordBreak);
  // Clipping is on here as well, so the measurement above is what shows that the lines really fit.
  EXPECT_LE(Inked(canvas).right, width);
  EXPECT_GT(Inked(canvas).bottom, 14);
}

TEST_F(TextTest, OverlongWordIsBrokenBeforeTheCharacterThatDoesNotFit) {
  // The width is exactly that of six letters: an exact fit must stay on the line, and the other
  // six go to the second.
  int width = small->TextWidth("abcdef", 6);
  Rect r{0, 0, width, 0};
  EXPECT_EQ(DrawText(dc, "abcdefghijkl", -1, &r, kDtWordBreak | kDtCalcRect), 2 * 14);
  EXPECT_EQ(r.right, width);
}

TEST_F(TextTest, ClipsToTheRectangleUnlessNoClip) {
  Rect r{20, 20, 40, 34};
  // The text is much wider than the 20 pixels between left and right, so something is cut in the
  // first drawing and runs over in the second.
  DrawText(dc, "a long line of text", -1, &r, kDtSingleLine);
  Rect ink = Inked(canvas);
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.right, 40);
  Clear();
  r = Rect{20, 20, 40, 34};
  DrawText(dc, "a long line of text", -1, &r, kDtSingleLine | kDtNoClip);
  EXPECT_GT(Inked(canvas).right, 40);
}

TEST_F(TextTest, EndEllipsisFits) {
  Rect r{0, 0, 60, 14};
  // Clipping is switched off so that only the shortening by the ellipsis can keep the ink within
  // 60.
  DrawText(dc, "a long line of text that is cut", -1, &r, kDtSingleLine | kDtEndEllipsis | kDtNoClip);
  EXPECT_LE(Inked(canvas).right, 60);
}

// Word ellipsis cuts after the last whole word that fits with the dots; a first word too
// long for the line is cut inside, as the end ellipsis does.
TEST_F(TextTest, WordEllipsisCutsAtWordEnds) {
  const unsigned line = kDtSingleLine | kDtNoPrefix;
  // The first width has room for "alpha beta gam...", so cutting by characters would show part of
  // the last word, while cutting by words goes back to "beta". In the second the whole text fits
  // exactly and gets no dots.
  const struct {
    const char* text;
    int width;
    const char* shown;
    unsigned sameAs;  // how the shown text is drawn for comparison
  } cases[] = {
      {"alpha beta gamma", small->TextWidth("alpha beta gam...", 17), "alpha beta...", line},
      {"alpha beta gamma", small->TextWidth("alpha beta gamma", 16), "alpha beta gamma", line},
      {"alphabetagamma", 40, "alphabetagamma", line | kDtEndEllipsis},
  };
  for (const auto& c : cases) {
    // The expected text and the shortened one are drawn on separate canvases with the same font
    // and compared pixel by pixel, which checks the visible outcome without reading back a string.
    Bitmap expected(200, 20, kWhite), actual(200, 20, kWhite);
    Dc e(&expected), a(&actual);
    e.SelectFont(small.get());
    a.SelectFont(small.get());
    Rect r{0, 0, c.width, 20};
    DrawText(e, c.shown, -1, &r, c.sameAs);
    // The rectangle is set afresh, so nothing the first call did to it can affect the second.
    r = Rect{0, 0, c.width, 20};
    DrawText(a, c.text, -1, &r, line | kDtWordEllipsis);
    bool same = true;
    for (int y = 0; y < 20 && same; ++y)
      for (int x = 0; x < 200 && same; ++x) same = expected.Pixel(x, y) == actual.Pixel(x, y);
    EXPECT_TRUE(same) << c.text << " in " << c.width;
  }
}

TEST_F(TextTest, PrefixCharacters) {
  Rect r{0, 0, 200, 0};
  // A doubled ampersand counts as one visible character.
  DrawText(dc, "A&&B", -1, &r, kDtCalcRect | kDtSingleLine);
  EXPECT_EQ(r.right, small->TextWidth("A&B", 3));
  r = Rect{0, 0, 200, 0};
  DrawText(dc, "&File", -1, &r, kDtCalcRect | kDtSingleLine);
  // A single ampersand marks the next letter and takes no width, unless kDtNoPrefix makes it an
  // ordinary character as below.
  EXPECT_EQ(r.right, small->TextWidth("File", 4));
  r = Rect{0, 0, 200, 0};
  DrawText(dc, "&File", -1, &r, kDtCalcRect | kDtSingleLine | kDtNoPrefix);
  EXPECT_EQ(r.right, small->TextWidth("&File", 5));
}

TEST_F(TextTest, OpaqueBackgroundAndTextColour) {
  dc.SetBkMode(kOpaque);
  dc.SetBkColor(Rgb(0, 0, 255));
  dc.SetTextColor(Rgb(255, 0, 0));
  TextOut(dc, 5, 5, "I", 1);
  EXPECT_EQ(canvas.Pixel(5, 5), 0xFF0000FFu);  // cell background
  bool red = false;  // the glyph's pixels blend from the background towards red
  // The cell begins at row 5 and is 14 high, so rows 5 to 18 are searched.
  for (int y = 5; y < 19; ++y) {
    for (int x = 5; x < 5 + small->CharWidth('I'); ++x) {
      Argb p = canvas.Pixel(x, y);
      // Strong red with little blue is accepted instead of pure red, because smoothed edges may
      // leave a thin stem without a single fully red pixel.
      red |= ((p >> 16) & 0xFF) > 0xA0 && (p & 0xFF) < 0x60;
    }
  }
  EXPECT_TRUE(red);
}

TEST_F(TextTest, NoFontDrawsNothing) {
  dc.SelectFont(nullptr);
  Rect r{0, 0, 100, 20};
  // With no font there is no line height, so the result is 0 and the canvas stays white.
  EXPECT_EQ(DrawText(dc, "x", 1, &r, 0), 0);
  EXPECT_TRUE(Inked(canvas).empty());
}

}  // namespace
}  // namespace zolu
