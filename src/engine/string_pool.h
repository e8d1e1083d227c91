// Fixed string pools: texts that must outlive a datagram are copied here and
// kept as slices until the pool's owner is cleared.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kPoolUsable = 5111;

struct Slice {
  int length;
  const char* text;
};

struct StringPool {
  uint32_t used;
  char data[kPoolUsable + 1];
};

// Copies text and a NUL into the pool and points the slice at the copy.
// Returns 0, or -1 (slice untouched) when the copy would not fit.
int PoolAppend(StringPool& pool, Slice& slice, const char* text, int length);
int PoolAppendText(StringPool& pool, Slice& slice, const char* text);

}  // namespace zolu
