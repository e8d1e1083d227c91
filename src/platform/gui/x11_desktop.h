// The few things asked of the X server directly, beside SDL: the pointer position as it is
// now (SDL's global position is a cached one, stale while a window is being dragged) and
// the Xft.dpi resource. Internal to platform/gui; no X11 names leak out of it.
#pragma once

namespace zolu::gui_internal {

// Opens a connection of our own to $DISPLAY; false when there is no X server.
bool X11Open();
void X11Close();
// The pointer on the screen now and whether the left button is held; false without a
// connection.
bool X11PointerNow(int* x, int* y, bool* leftDown);
// Xft.dpi from the server's resources, 0 when not set (or no X server).
int X11XftDpi();

}  // namespace zolu::gui_internal
