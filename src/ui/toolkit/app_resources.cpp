/*
 * Owns the shared fonts and brushes, holds the toolkit's global switches, and routes clicked
 * links. createAppResources fills the owning array g_fonts and publishes plain pointers through
 * appFonts; freeAppResources withdraws them again. openLink picks between the sip handler and the
 * desktop opener by the prefix of the text.
 */
#include "ui/toolkit/app_resources.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/shell/opener.h"

namespace zolu {

Font* appFonts[4] = {};
Brush lightBrush = SolidBrush(kLightColor);
Brush selectionBrush = SolidBrush(kSelectionColor);
ColorRef globalTextColor = 0;
int tooltipsEnabled = 0;
uint32_t paintRasterOp = 0x00CC0020;  // kSrcCopy
bool appShuttingDown = false;
Bitmap appWindowIcon;
TooltipSink tooltipSink = nullptr;
SipLinkHandler sipLinkHandler = nullptr;
LogoHandler logoHandler = nullptr;

namespace {

std::unique_ptr<Font> g_fonts[4];

struct FontSpec {
  int height, width, weight;
};
constexpr FontSpec kFontSpecs[4] = {{0, 0, 0}, {14, 5, 500}, {18, 7, 800}, {34, 14, 800}};

// The length test comes first because s is counted and need not end in a NUL. Setting bit 0x20
// makes ASCII letters lower case ('S' 0x53 becomes 's' 0x73) and leaves ':' and '.' unchanged.
bool StartsNoCase(const char* s, int n, const char* prefix) {
  int k = static_cast<int>(std::strlen(prefix));
  if (n < k) return false;
  for (int i = 0; i < k; ++i) {
    if ((static_cast<uint8_t>(s[i]) | 0x20) != (static_cast<uint8_t>(prefix[i]) | 0x20)) return false;
  }
  return true;
}

}  // namespace

int createAppResources() {
  int rc = 0;
  for (int i = 3; i >= 1; --i) {
    if (!g_fonts[i]) {
      g_fonts[i] = Font::Create("Arial", kFontSpecs[i].height, kFontSpecs[i].width, kFontSpecs[i].weight);
      // Every glyph is prepared here, on the user-interface thread, so that list views
      // measuring from engine threads only read the font's tables.
      if (g_fonts[i]) {
        for (int b = 0; b < 256; ++b) g_fonts[i]->CharWidth(static_cast<uint8_t>(b));
      }
    }
    appFonts[i] = g_fonts[i].get();
    // A failed font does not stop the loop; its slot stays null and a later call tries it again.
    if (!appFonts[i]) rc = -1;
  }
  lightBrush = SolidBrush(kLightColor);
  selectionBrush = SolidBrush(kSelectionColor);
  return rc;
}

void freeAppResources() {
  for (int i = 1; i <= 3; ++i) {
    // The public pointer is cleared before the font it points to is destroyed.
    appFonts[i] = nullptr;
    g_fonts[i].reset();
  }
}

int openLink(const char* text, int length) {
  if (!text || length <= 0) return -1;
  if (StartsNoCase(text, length, "sip:") && sipLinkHandler) {
    sipLinkHandler(text, length);
    return 0;
  }
  // A bare "www." address is a web page.
  if (StartsNoCase(text, length, "www.")) {
    std::string url = "http://" + std::string(text, static_cast<size_t>(length));
    return OpenUrl(url.c_str(), static_cast<int>(url.size()));
  }
  return OpenUrl(text, length);
}

}  // namespace zolu
