// Writing a whole file so that a reader sees either the old or the new contents.
#pragma once
#include <cstddef>

namespace zolu {

// Writes the bytes to a temporary file beside `path` and renames it over `path`.
// Returns the byte count, or -1 (the old file is left as it was).
int ReplaceFileContents(const char* path, const void* data, size_t size, int mode = 0600);

}  // namespace zolu
