// Fonts as the windows create them (face, cell height, average width, weight, character
// set), drawn through FreeType (SDL2_ttf). "Arial" is served by Liberation Sans, which has
// Arial's metrics; DejaVu Sans stands in when Liberation is missing.
#pragma once
#include <cstdint>
#include <memory>

namespace zolu {

class Bitmap;

constexpr int kFwNormal = 400;
constexpr int kFwBold = 700;
constexpr int kBalticCharset = 186;
constexpr int kAntialiasedQuality = 4;

struct TextMetrics {
  int height = 0;           // cell height: ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height minus the em size
  int aveCharWidth = 0;     // the frequency-weighted average of a-z and space
  int maxCharWidth = 0;
};

class Font {
 public:
  // height > 0: cell height in pixels (Win32 convention), < 0: em height; width is the
  // requested average character width (0 = the face's own), met by narrowing or widening
  // the glyphs; weight 600 and above selects the bold face. Returns null when no font
  // file could be opened.
  static std::unique_ptr<Font> Create(const char* face, int height, int width, int weight,
                                      int charset = kBalticCharset, int quality = kAntialiasedQuality);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const TextMetrics& metrics() const { return metrics_; }
  int height() const { return metrics_.height; }
  // Measuring and drawing only read tables made when the font was created, so any thread
  // may measure while another draws.
  // Advance width of one 1257 byte (tab = 3 spaces is the text view's business, not ours).
  int CharWidth(uint8_t byte) const;
  // Sum of advances; GDI does not kern, and neither do we, so widths add up.
  int TextWidth(const char* text, int length) const;
  // Blends one 1257 byte's glyph with its cell's top-left at (x, y) into target, clipped to
  // clip (target coordinates). Returns the advance.
  int DrawChar(Bitmap* target, int x, int y, uint8_t byte, uint32_t argb, int clipLeft, int clipTop,
               int clipRight, int clipBottom) const;

  int requestedHeight() const { return requestedHeight_; }
  int requestedWidth() const { return requestedWidth_; }
  int weight() const { return weight_; }
  // The font file in use (for diagnostics).
  const char* path() const;

  struct Impl;

 private:
  Font() = default;
  std::unique_ptr<Impl> impl_;
  TextMetrics metrics_;
  int requestedHeight_ = 0, requestedWidth_ = 0, weight_ = kFwNormal;
};

// The font file fontconfig picks for a face (Liberation for Arial/Helvetica, DejaVu as the
// fallback); empty when nothing usable was found.
int FindFontFile(const char* face, bool bold, char* path, int pathSize);

}  // namespace zolu
