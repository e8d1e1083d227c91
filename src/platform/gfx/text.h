// Text output and measuring with the DC's selected font and text colour. Texts are
// Windows-1257 bytes. DrawText follows the Win32 format bits listed below.
#pragma once
#include <cstdint>

#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"

namespace zolu {

constexpr unsigned kDtTop = 0x0;
constexpr unsigned kDtLeft = 0x0;
constexpr unsigned kDtCenter = 0x1;
constexpr unsigned kDtRight = 0x2;
constexpr unsigned kDtVCenter = 0x4;      // only with kDtSingleLine
constexpr unsigned kDtBottom = 0x8;       // only with kDtSingleLine
constexpr unsigned kDtWordBreak = 0x10;
constexpr unsigned kDtSingleLine = 0x20;
constexpr unsigned kDtExpandTabs = 0x40;
constexpr unsigned kDtNoClip = 0x100;
constexpr unsigned kDtCalcRect = 0x400;   // measure only: right/bottom of rect are set
constexpr unsigned kDtNoPrefix = 0x800;   // otherwise '&' underlines the next character, "&&" is '&'
constexpr unsigned kDtInternal = 0x1000;  // accepted, no effect (there is only one kind of metrics)
constexpr unsigned kDtEditControl = 0x2000;
constexpr unsigned kDtEndEllipsis = 0x8000;
// A line too wide is cut after its last whole word that fits with "..."; when not even the
// first word fits, inside that word.
constexpr unsigned kDtWordEllipsis = 0x40000;

// Draws length bytes (length < 0: up to the terminator) into rect. Lines end at LF (a CR
// before it is not drawn) unless kDtSingleLine; kDtWordBreak also breaks between words at
// the rectangle's width, and a word wider than the rectangle is broken before the first
// character that does not fit. Output is clipped to rect unless kDtNoClip. Returns the text
// height (0 when there is no font or nothing to draw into); with kDtCalcRect draws nothing
// and sets rect->right (widest line) and rect->bottom.
int DrawText(Dc& dc, const char* text, int length, Rect* rect, unsigned format);

// Single line at (x, y) (cell top-left), no clipping beyond the DC's own. Opaque background
// mode fills the text cell with the background colour first. Returns the advance width.
int TextOut(Dc& dc, int x, int y, const char* text, int length);
// Width and cell height of a single line (0, 0 without a font).
Size GetTextExtent(const Dc& dc, const char* text, int length);
// Metrics of the selected font; false without one.
bool GetTextMetrics(const Dc& dc, TextMetrics* out);

}  // namespace zolu
