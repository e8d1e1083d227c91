#include "platform/gfx/cp1257.h"

#include <gtest/gtest.h>

#include <string>

namespace zolu {
namespace {

TEST(Cp1257, BalticLettersMapToUnicode) {
  struct Case {
    uint8_t byte;
    uint32_t cp;
  } cases[] = {
      {0xE0, 0x0105},  // ą
      {0xF0, 0x0161},  // š
      {0xD0, 0x0160},  // Š
      {0xE8, 0x010D},  // č
      {0xFE, 0x017E},  // ž
      {0xC2, 0x0100},  // Ā
      {0xEC, 0x0123},  // ģ
      {0xFB, 0x016B},  // ū
      {0x80, 0x20AC},  // €
      {0xA8, 0x00D8},  // Ø
      {0x41, 0x0041},
      {0x00, 0x0000},
      {0x81, 0},  // undefined in the code page
      {0xA1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp1257ToUnicode(c.byte), c.cp) << std::hex << int(c.byte);
    if (c.cp != 0) {
      EXPECT_EQ(UnicodeToCp1257(c.cp), c.byte) << std::hex << int(c.byte);
    }
  }
  EXPECT_EQ(UnicodeToCp1257(0x00E0), -1);  // à is not Baltic
}

TEST(Cp1257, EveryDefinedByteSurvivesUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    if (Cp1257ToUnicode(static_cast<uint8_t>(b)) != 0) all.push_back(static_cast<char>(b));
  }
  std::string utf8, back;
  Cp1257ToUtf8(all.data(), static_cast<int>(all.size()), &utf8);
  EXPECT_GT(utf8.size(), all.size());
  Utf8ToCp1257(utf8.data(), static_cast<int>(utf8.size()), &back);
  EXPECT_EQ(back, all);
}

TEST(Cp1257, Utf8ConversionOfKnownText) {
  std::string out;
  const char text[] = "\xC5\xA0\x61\xC4\x8D\x69\xC5\xAB";  // "Šačiū"
  Utf8ToCp1257(text, sizeof text - 1, &out);
  EXPECT_EQ(out, std::string("\xD0" "a" "\xE8" "i" "\xFB"));
  std::string utf8;
  Cp1257ToUtf8(out.data(), static_cast<int>(out.size()), &utf8);
  EXPECT_EQ(utf8, std::string(text));
}

TEST(Cp1257, ForeignAndBrokenUtf8) {
  std::string out;
  // Cyrillic Ж has no 1257 byte; a lone continuation byte and a cut sequence are skipped.
  const char text[] = "a\xD0\x96" "b\x80" "c\xE2\x82";
  Utf8ToCp1257(text, sizeof text - 1, &out);
  EXPECT_EQ(out, "a?bc");
  std::string utf8;
  const char undefined[] = "\x81";
  Cp1257ToUtf8(undefined, 1, &utf8);
  EXPECT_EQ(utf8, "\xEF\xBF\xBD");  // U+FFFD
}

}  // namespace
}  // namespace zolu
