// Any bytes as Windows-1257 text and as UTF-8 typed or pasted text: the two
// conversions stay inside their input, and every defined 1257 byte survives a
// trip to UTF-8 and back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gfx/cp1257.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolu;
  const char* text = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);

  std::string utf8;
  int appended = Cp1257ToUtf8(text, length, &utf8);
  if (appended != static_cast<int>(utf8.size()) || appended > 3 * length) std::abort();
  std::string back;
  if (Utf8ToCp1257(utf8.data(), appended, &back) != static_cast<int>(back.size())) std::abort();
  if (back.size() != size) std::abort();
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    // An undefined byte comes back as the '?' of U+FFFD, every other as itself.
    uint8_t expected = (b != 0 && Cp1257ToUnicode(b) == 0) ? '?' : b;
    if (static_cast<uint8_t>(back[i]) != expected) std::abort();
    if (Cp1257ToUnicode(b) != 0 && UnicodeToCp1257(Cp1257ToUnicode(b)) != b) std::abort();
  }

  // The same bytes as UTF-8: never more 1257 bytes than input bytes.
  std::string typed;
  int n = Utf8ToCp1257(text, length, &typed);
  if (n != static_cast<int>(typed.size()) || n > length) std::abort();
  return 0;
}
