// The region a Lock of a looping buffer hands out: from the offset to the
// end, and the rest from the start when it wraps.
#pragma once
#include <cstdint>

#include "platform/audio/sound_result.h"

namespace zolu {

// kDsOk with the pieces set, or kDsErrInvalidParam for a region that does not
// fit the buffer. second may be null; it then receives nothing.
inline int SplitRegion(void* data, uint32_t size, uint32_t offset, uint32_t bytes, void** first,
                       uint32_t* firstBytes, void** second, uint32_t* secondBytes) {
  if (offset >= size || bytes == 0 || bytes > size) return kDsErrInvalidParam;
  uint8_t* base = static_cast<uint8_t*>(data);
  uint32_t head = size - offset < bytes ? size - offset : bytes;
  *first = base + offset;
  *firstBytes = head;
  if (second) *second = head < bytes ? base : nullptr;
  if (secondBytes) *secondBytes = bytes - head;
  return kDsOk;
}

}  // namespace zolu
