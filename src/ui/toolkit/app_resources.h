// Drawing resources every window shares (the three application fonts, the light and
// selection brushes, the text colour) and the few application-wide switches the toolkit
// reads: tooltips, the shutting-down flag, and where tooltips and links are handed on.
// The application shell creates them once at start-up; tests and the gallery do the same.
#pragma once
#include <cstdint>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"

namespace zolu {

// Index 1 small (Arial 14/5/500), 2 medium (18/7/800), 3 large (34/14/800); 0 is unused.
extern Font* appFonts[4];
extern Brush lightBrush;      // 0xFBFFFF: dialog panels and menus
extern Brush selectionBrush;  // 0xBEBEBE: selected text, list items, highlighted check items
extern ColorRef globalTextColor;
extern int tooltipsEnabled;
// How every window copies its off-screen bitmap to the screen: kSrcCopy, or kNotSrcCopy
// while the colours are shown inverted.
extern uint32_t paintRasterOp;
extern bool appShuttingDown;
// The picture task bars and window switchers show for every window made from now on
// (empty: none).
extern Bitmap appWindowIcon;

constexpr ColorRef kLightColor = 0xFBFFFF;
constexpr ColorRef kSelectionColor = 0xBEBEBE;

// Creates fonts 3, 2, 1 and the brushes; 0, or -1 when a font could not be made (the ones
// made stay usable). A second call keeps what exists.
int createAppResources();
void freeAppResources();

// Where a window shows the tooltip of the control under the pointer (the help window of
// the main window); null: tooltips are only looked up.
using TooltipSink = void (*)(const char* text);
extern TooltipSink tooltipSink;

// A link clicked in a text view. "sip:" links go to the sip handler when one is set (the
// shell dials them); every other link, and sip links without a handler, go to the desktop
// opener, which accepts only http, https and sip.
using SipLinkHandler = void (*)(const char* uri, int length);
extern SipLinkHandler sipLinkHandler;
// Opens a clicked link as described above; 0 when it was handed on, negative otherwise.
int openLink(const char* text, int length);

// What the logo caption button opens (the information web page); null: nothing.
using LogoHandler = void (*)();
extern LogoHandler logoHandler;

}  // namespace zolu
