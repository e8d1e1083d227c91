// Picture decoding (GIF 87a/89a, Windows BMP, PNG) from memory into ARGB32 via SDL2_image.
#pragma once
#include <cstdint>

#include "platform/gfx/bitmap.h"

namespace zolu {

// 0 and out filled, or -1 when the bytes are not a picture SDL2_image can read. Transparent
// GIF pixels get alpha 0; every other pixel is opaque.
int DecodePicture(const uint8_t* bytes, int length, Bitmap* out);

// Reads a whole file and decodes it; -1 when it cannot be read, -2 when it is not a picture.
int LoadPictureFile(const char* path, Bitmap* out);

}  // namespace zolu
