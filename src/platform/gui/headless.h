// Test hooks of the headless backend: input goes in as the user would give it (screen
// coordinates, the focused window for keys) and runs through the same capture, enablement
// and focus rules as real input; each window's screen surface and shape can be read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gui/gui.h"

namespace zolu::headless {

void SetWorkArea(const Rect& r);  // default (0, 0, 1280, 1024)
void SetCursorPos(int x, int y);

// A mouse message at a screen position: it goes to the capture window, else to the topmost
// visible window under the point (respecting the window shape). Returns the receiving
// window or 0. wheelDelta is used for kWmMouseWheel.
Hwnd Mouse(uint32_t message, int screenX, int screenY, int wheelDelta = 0);
// The same with a position relative to a window's client area.
Hwnd MouseAt(Hwnd hwnd, uint32_t message, int x, int y, int wheelDelta = 0);
// Key down / up to the focused window (kWmKeyDown/kWmKeyUp); Char sends kWmChar.
Hwnd Key(int virtualKey, bool down);
Hwnd Char(uint8_t character);
// Drops files on a window that accepts them; returns 0 or -1.
int DropFiles(Hwnd hwnd, const std::vector<std::string>& paths, int x, int y);
// The window manager taking the focus away (as when the user clicks another program).
void LoseFocus();

// What the window shows on the "screen" (its surface after the last paint), or null.
const Bitmap* Surface(Hwnd hwnd);
bool ShapeContains(Hwnd hwnd, int x, int y);
int FlashCount(Hwnd hwnd);
bool IsTopmost(Hwnd hwnd);

}  // namespace zolu::headless
