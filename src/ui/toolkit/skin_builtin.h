// The picture files compiled into the program (generated from assets/skin by
// cmake/EmbedSkin.cmake).
#pragma once
#include <cstdint>

namespace zolu {

struct BuiltInPicture {
  const char* name;
  const uint8_t* bytes;
  int size;
};
extern const BuiltInPicture kBuiltInPictures[];
extern const int kBuiltInPictureCount;

}  // namespace zolu
