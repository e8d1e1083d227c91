#include <cstdio>
#include <cstring>

#include "ui/toolkit/gallery.h"

int main(int argc, char** argv) {
  bool demo = false, headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--toolkit-demo") == 0) demo = true;
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
  }
  if (demo) return zolu::RunToolkitGallery(headless) == 0 ? 0 : 1;
  std::puts("zolu-phone: front ends not built yet");
  return 0;
}
