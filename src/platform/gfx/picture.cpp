#include "platform/gfx/picture.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <vector>

namespace zolu {

int DecodePicture(const uint8_t* bytes, int length, Bitmap* out) {
  if (!bytes || length <= 0 || !out) return -1;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes, length);
  if (!rw) return -1;
  SDL_Surface* s = IMG_Load_RW(rw, 1);
  if (!s) return -1;
  // Converting to a format with alpha turns a GIF's transparent colour key into alpha 0.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!argb) return -1;
  int rc = out->Create(argb->w, argb->h);
  if (rc == 0) {
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
      Argb* dst = out->Row(y);
      for (int x = 0; x < argb->w; ++x) {
        // Half-transparent pixels do not occur in GIF or BMP; keep only "there" or "not there".
        Argb p = row[x];
        dst[x] = (p >> 24) < 0x80 ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
      }
    }
    SDL_UnlockSurface(argb);
  }
  SDL_FreeSurface(argb);
  return rc;
}

int LoadPictureFile(const char* path, Bitmap* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  std::vector<uint8_t> bytes;
  uint8_t buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  if (DecodePicture(bytes.data(), static_cast<int>(bytes.size()), out) != 0) return -2;
  return 0;
}

}  // namespace zolu
