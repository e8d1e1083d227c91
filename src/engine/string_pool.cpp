/*
 * Appends texts to a pool that only grows: giving a slice a new text leaves the old copy in place
 * and takes further room.
 */
#include "engine/string_pool.h"

#include <cstring>

namespace zolu {

int PoolAppend(StringPool& pool, Slice& slice, const char* text, int length) {
  if (length < 0 || (!text && length > 0)) return -1;
  // The sum is 64 bits wide so that it cannot wrap. The extra 1 is for the NUL: an empty pool
  // takes at most 5110 characters.
  if (static_cast<uint64_t>(pool.used) + static_cast<uint64_t>(length) + 1 > kPoolUsable) return -1;
  char* dst = pool.data + pool.used;
  if (length) std::memcpy(dst, text, static_cast<size_t>(length));
  dst[length] = 0;
  pool.used += static_cast<uint32_t>(length) + 1;
  slice.length = length;
  slice.text = dst;
  return 0;
}

int PoolAppendText(StringPool& pool, Slice& slice, const char* text) {
  return PoolAppend(pool, slice, text, text ? static_cast<int>(std::strlen(text)) : 0);
}

}  // namespace zolu
