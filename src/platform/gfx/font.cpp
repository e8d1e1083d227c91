#include "platform/gfx/font.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/cp1257.h"

namespace zolu {

struct Font::Impl {
  struct Glyph {
    int advance = 0;
    int offsetX = 0;  // where the rendered cell starts relative to the pen
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
  };
  TTF_Font* ttf = nullptr;
  std::string path;
  int renderedAscent = 0;
  // Every byte's glyph is rendered when the font is made and never changes afterwards, so
  // engine threads may measure text while the user-interface thread draws with the font.
  Glyph glyphs[256];

  void Render(uint8_t byte);
  const Glyph& Get(uint8_t byte) const { return glyphs[byte]; }
};

namespace {

std::mutex g_ttfMutex;  // TTF_Init / FreeType library state
bool g_ttfReady = false;

bool EnsureTtf() {
  std::lock_guard<std::mutex> lock(g_ttfMutex);
  if (!g_ttfReady) g_ttfReady = TTF_Init() == 0;
  return g_ttfReady;
}

bool Readable(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The average character width as a font's tables have long defined it: the
// advances of the lower-case letters and the space, weighted by how often they
// occur in English text. A requested width is met against this figure.
double AverageWidth(TTF_Font* ttf) {
  static const int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                   56, 17, 4,  49, 56, 71,  31, 10, 18, 3,  18, 2, 166};
  double sum = 0;
  for (int i = 0; i < 27; ++i) {
    int advance = 0;
    TTF_GlyphMetrics32(ttf, i < 26 ? 'a' + i : ' ', nullptr, nullptr, nullptr, nullptr, &advance);
    sum += kWeights[i] * advance;
  }
  return sum / 1000.0;
}

int Copy(const std::string& s, char* path, int size) {
  if (static_cast<int>(s.size()) + 1 > size) return -1;
  std::memcpy(path, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size());
}

std::string MatchWithFontconfig(const char* face, bool bold) {
  std::string result;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  if (match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      result = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  // Only TrueType/OpenType files; a bitmap font would not scale to the sizes asked for.
  auto ends = [&](const char* ext) {
    size_t n = std::strlen(ext);
    return result.size() > n && strcasecmp(result.c_str() + result.size() - n, ext) == 0;
  };
  if (!ends(".ttf") && !ends(".otf")) result.clear();
  return result;
}

}  // namespace

int FindFontFile(const char* face, bool bold, char* path, int pathSize) {
  // Arial is what the windows ask for; Liberation Sans has its metrics.
  const char* families[] = {"Liberation Sans", "DejaVu Sans"};
  bool arialLike = !face || !*face || strcasecmp(face, "Arial") == 0 || strcasecmp(face, "Helvetica") == 0;
  std::vector<std::string> tries;
  if (!arialLike) tries.push_back(face);
  for (const char* f : families) tries.push_back(f);
  for (const std::string& family : tries) {
    std::string file = MatchWithFontconfig(family.c_str(), bold);
    // fontconfig answers every query with something; accept the answer only when it is the
    // family asked for or one of ours.
    if (!file.empty() && Readable(file.c_str())) {
      std::string lower = file;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      std::string want = family;
      std::transform(want.begin(), want.end(), want.begin(), ::tolower);
      want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
      if (lower.find(want) != std::string::npos || lower.find("liberation") != std::string::npos ||
          lower.find("dejavu") != std::string::npos) {
        return Copy(file, path, pathSize);
      }
    }
  }
  const char* fixed[] = {
      bold ? "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"
           : "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
      bold ? "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
           : "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
      bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  for (const char* f : fixed) {
    if (Readable(f)) return Copy(f, path, pathSize);
  }
  if (pathSize > 0) path[0] = 0;
  return -1;
}

void Font::Impl::Render(uint8_t byte) {
  Glyph& g = glyphs[byte];
  if (byte < 0x20) return;  // control bytes draw nothing and take no room
  uint32_t cp = Cp1257ToUnicode(byte);
  if (cp == 0) cp = TTF_GlyphIsProvided32(ttf, 0xFFFD) ? 0xFFFD : '?';
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(ttf, cp, &minx, &maxx, &miny, &maxy, &advance) != 0) return;
  g.advance = advance;
  g.offsetX = std::min(0, minx);
  if (cp == ' ' || cp == 0xA0) return;
  SDL_Surface* s = TTF_RenderGlyph32_Blended(ttf, cp, SDL_Color{255, 255, 255, 255});
  if (!s) return;
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!conv) return;
  g.width = conv->w;
  g.height = conv->h;
  g.alpha.resize(static_cast<size_t>(g.width) * g.height);
  SDL_LockSurface(conv);
  for (int y = 0; y < g.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch);
    for (int x = 0; x < g.width; ++x) g.alpha[static_cast<size_t>(y) * g.width + x] = row[x] >> 24;
  }
  SDL_UnlockSurface(conv);
  SDL_FreeSurface(conv);
}

std::unique_ptr<Font> Font::Create(const char* face, int height, int width, int weight, int charset, int quality) {
  (void)charset;  // every text is 1257 and converted per byte, whatever the request
  (void)quality;  // glyphs are always antialiased
  if (height == 0) height = 16;
  if (!EnsureTtf()) return nullptr;
  char path[512];
  bool bold = weight >= 600;
  if (FindFontFile(face, bold, path, sizeof path) < 0) return nullptr;
  // One FreeType library serves every font: faces are opened and rendered one at a time.
  std::lock_guard<std::mutex> lock(g_ttfMutex);

  // A positive height is the whole cell (ascent + descent), a negative one the em size, as
  // in CreateFont; FreeType sizes by em.
  int cell = height > 0 ? height : 0;
  int em = height < 0 ? -height : 0;
  TTF_Font* ttf = nullptr;
  int size = 0, dpi = 72;
  if (em > 0) {
    ttf = TTF_OpenFontDPI(path, em, 72, 72);
    size = em;
  } else {
    TTF_Font* probe = TTF_OpenFontDPI(path, 100, 72, 72);
    if (!probe) return nullptr;
    double cellPerEm = (TTF_FontAscent(probe) - TTF_FontDescent(probe)) / 100.0;
    TTF_CloseFont(probe);
    // The size is given in quarter pixels at 18 dpi (a quarter of 72) for a finer choice,
    // stepped down from the estimate until the cell fits.
    int quarterPx = static_cast<int>(cell * 4 / cellPerEm + 0.5);
    for (; quarterPx > 4; --quarterPx) {
      TTF_Font* f = TTF_OpenFontDPI(path, quarterPx, 18, 18);
      if (!f) break;
      if (TTF_FontAscent(f) - TTF_FontDescent(f) <= cell) {
        ttf = f;
        size = quarterPx;
        dpi = 18;
        em = (quarterPx + 2) / 4;
        break;
      }
      TTF_CloseFont(f);
    }
  }
  if (!ttf) return nullptr;
  TTF_SetFontKerning(ttf, 0);
  TTF_SetFontHinting(ttf, TTF_HINTING_LIGHT);
  // A requested average width narrows or widens the glyphs, as the windows'
  // own font engine does; the height stays. Hinted advances move in whole
  // pixels, so the horizontal resolution that comes closest is chosen by trying.
  double natural = AverageWidth(ttf);
  if (width > 0 && natural > 0) {
    double scale = std::clamp(width / natural, 0.25, 4.0);
    int best = dpi;
    double bestError = std::abs(natural - width);
    int from = std::max(1, static_cast<int>(dpi * scale * 0.8)), to = static_cast<int>(dpi * scale * 1.2) + 1;
    for (int widthDpi = from; widthDpi <= to; ++widthDpi) {
      if (TTF_SetFontSizeDPI(ttf, size, static_cast<unsigned>(widthDpi), static_cast<unsigned>(dpi)) != 0) continue;
      double error = std::abs(AverageWidth(ttf) - width);
      if (error < bestError - 1e-9) {
        best = widthDpi;
        bestError = error;
      }
    }
    if (TTF_SetFontSizeDPI(ttf, size, static_cast<unsigned>(best), static_cast<unsigned>(dpi)) != 0) {
      TTF_CloseFont(ttf);
      return nullptr;
    }
  }

  std::unique_ptr<Font> font(new Font());
  font->impl_ = std::make_unique<Impl>();
  font->impl_->ttf = ttf;
  font->impl_->path = path;
  font->impl_->renderedAscent = TTF_FontAscent(ttf);
  for (int b = 0; b < 256; ++b) font->impl_->Render(static_cast<uint8_t>(b));
  font->requestedHeight_ = height;
  font->requestedWidth_ = width;
  font->weight_ = weight;
  TextMetrics& m = font->metrics_;
  m.ascent = TTF_FontAscent(ttf);
  m.descent = -TTF_FontDescent(ttf);
  m.height = m.ascent + m.descent;
  if (cell > m.height) {
    // Put the spare pixel(s) above, so the cell has the height the window asked for.
    m.ascent += cell - m.height;
    m.height = cell;
  }
  m.internalLeading = std::max(0, m.height - em);
  m.aveCharWidth = static_cast<int>(AverageWidth(ttf) + 0.5);
  for (int b = 0x20; b < 256; ++b) m.maxCharWidth = std::max(m.maxCharWidth, font->CharWidth(static_cast<uint8_t>(b)));
  return font;
}

Font::~Font() {
  if (impl_ && impl_->ttf) {
    std::lock_guard<std::mutex> lock(g_ttfMutex);
    TTF_CloseFont(impl_->ttf);
  }
}

const char* Font::path() const { return impl_->path.c_str(); }

int Font::CharWidth(uint8_t byte) const { return impl_->Get(byte).advance; }

int Font::TextWidth(const char* text, int length) const {
  int w = 0;
  for (int i = 0; i < length; ++i) w += CharWidth(static_cast<uint8_t>(text[i]));
  return w;
}

int Font::DrawChar(Bitmap* target, int x, int y, uint8_t byte, uint32_t argb, int clipLeft, int clipTop,
                   int clipRight, int clipBottom) const {
  const Impl::Glyph& g = impl_->Get(byte);
  if (g.alpha.empty() || !target) return g.advance;
  // The rendered cell has the font's own height; extra pixels requested for the cell sit on top.
  int top = y + (metrics_.ascent - impl_->renderedAscent);
  int left = x + g.offsetX;
  clipLeft = std::max(clipLeft, 0);
  clipTop = std::max(clipTop, 0);
  clipRight = std::min(clipRight, target->width());
  clipBottom = std::min(clipBottom, target->height());
  unsigned cr = (argb >> 16) & 0xFF, cg = (argb >> 8) & 0xFF, cb = argb & 0xFF;
  for (int gy = 0; gy < g.height; ++gy) {
    int ty = top + gy;
    if (ty < clipTop || ty >= clipBottom) continue;
    Argb* row = target->Row(ty);
    const uint8_t* a = g.alpha.data() + static_cast<size_t>(gy) * g.width;
    for (int gx = 0; gx < g.width; ++gx) {
      int tx = left + gx;
      unsigned al = a[gx];
      if (al == 0 || tx < clipLeft || tx >= clipRight) continue;
      Argb d = row[tx];
      auto mix = [al](unsigned s, unsigned o) { return (s * al + o * (255 - al) + 127) / 255; };
      row[tx] = 0xFF000000u | (mix(cr, (d >> 16) & 0xFF) << 16) | (mix(cg, (d >> 8) & 0xFF) << 8) | mix(cb, d & 0xFF);
    }
  }
  return g.advance;
}

}  // namespace zolu

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps what it allocated while parsing its configuration files until the
// process ends (one of Debian's conf files even loses a block); that is the library's
// business, not a leak of ours. SDL's video layer opens libdbus (screensaver, input
// methods) and leaves its connection data to the end too; our own D-Bus use is sd-bus.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif
