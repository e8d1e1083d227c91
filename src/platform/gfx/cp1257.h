// Windows-1257 (Baltic): every text inside the program is bytes of this code page;
// conversion happens only at the edges (drawing, clipboard, typed characters, files).
#pragma once
#include <cstdint>
#include <string>

namespace zolu {

// Unicode code point of a 1257 byte; 0 for the bytes the code page leaves undefined.
uint32_t Cp1257ToUnicode(uint8_t byte);
// The 1257 byte for a code point, or -1 when the code page has none.
int UnicodeToCp1257(uint32_t codePoint);

// Appends the UTF-8 form of length bytes of 1257 text (undefined bytes become U+FFFD).
// Returns the number of bytes appended.
int Cp1257ToUtf8(const char* text, int length, std::string* out);
// Appends the 1257 form of UTF-8 text; characters outside the code page become '?',
// malformed sequences are skipped. Returns the number of bytes appended.
int Utf8ToCp1257(const char* utf8, int length, std::string* out);

}  // namespace zolu
