// The toolkit gallery (zolu-phone --toolkit-demo): one window with every control and two
// buttons that open the message boxes. Headless, it renders once and prints the image hash.
#pragma once
#include <cstdint>

namespace zolu {

// Runs the gallery: with headless the window and both message boxes are rendered on the
// headless backend and "gallery hash XXXXXXXXXXXXXXXX" is printed; otherwise the window is
// shown until it is closed. Prints "clicked <name>" when a button's delegate fires.
// 0, or -1 when the window layer or the skin could not start.
int RunToolkitGallery(bool headless);

// Renders the gallery window and the two message boxes off screen (the window layer must be
// running) and returns the FNV-1a hash of their pixels in *hash. 0 or -1.
int RenderToolkitGallery(uint64_t* hash);

}  // namespace zolu
