/*
 * Converts between Windows-1257 bytes and UTF-8 by way of Unicode code points. Bytes below 0x80
 * stand for themselves; the upper half goes through one table, indexed directly for decoding and
 * searched for encoding, so both directions agree. The string converters append to their output
 * and return only the growth.
 */
#include "platform/gfx/cp1257.h"

namespace zolu {
namespace {

// Upper half of Windows-1257; 0 = undefined in the code page.
constexpr uint16_t kHigh[128] = {
    0x20AC, 0, 0x201A, 0, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0, 0x2030, 0, 0x2039, 0, 0x00A8, 0x02C7, 0x00B8,  // 0x88
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0, 0x2122, 0, 0x203A, 0, 0x00AF, 0x02DB, 0,  // 0x98
    0x00A0, 0, 0x00A2, 0x00A3, 0x00A4, 0, 0x00A6, 0x00A7,  // 0xA0
    0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,  // 0xA8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,  // 0xB8
    0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,  // 0xC0
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,  // 0xC8
    0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,  // 0xD0
    0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,  // 0xD8
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,  // 0xE0
    0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,  // 0xE8
    0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,  // 0xF0
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,  // 0xF8
};

// Three bytes are the longest form needed, as the table's values and U+FFFD lie below 0x10000.
// 0x20AC becomes E2 82 AC.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

uint32_t Cp1257ToUnicode(uint8_t byte) { return byte < 0x80 ? byte : kHigh[byte - 0x80]; }

int UnicodeToCp1257(uint32_t codePoint) {
  // Code point 0 returns here, so it can't match the zeros that mark gaps in the table.
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == codePoint) return 0x80 + i;
  }
  return -1;
}

int Cp1257ToUtf8(const char* text, int length, std::string* out) {
  size_t before = out->size();
  for (int i = 0; i < length; ++i) {
    uint32_t cp = Cp1257ToUnicode(static_cast<uint8_t>(text[i]));
    // A zero result is ambiguous: it is a real NUL if the input byte was 0, and otherwise an
    // undefined byte.
    AppendUtf8(cp == 0 && text[i] != 0 ? 0xFFFD : cp, out);
  }
  return static_cast<int>(out->size() - before);
}

int Utf8ToCp1257(const char* utf8, int length, std::string* out) {
  size_t before = out->size();
  const auto* s = reinterpret_cast<const uint8_t*>(utf8);
  int i = 0;
  while (i < length) {
    uint8_t c = s[i];
    // Counts the continuation bytes promised by the lead byte, with -1 for a byte that can't start
    // a character.
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= length) {
      ++i;  // stray continuation byte, bad lead byte or a sequence cut short
      continue;
    }
    // The shifted mask strips the length marker from the lead byte, leaving 5, 4 or 3 bits for 1,
    // 2 or 3 continuation bytes. E2 82 AC starts as 2, grows to 0x82 and ends as 0x20AC.
    uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is skipped, since the byte that broke the sequence may start a
      // character itself: C3 41 still yields 'A'.
      ++i;
      continue;
    }
    i += extra + 1;
    int b = UnicodeToCp1257(cp);
    out->push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return static_cast<int>(out->size() - before);
}

}  // namespace zolu
