/*
 * Turns a link into dialable text by checking its length and characters first, then its scheme,
 * and returns an empty string on refusal.
 */
#include "platform/shell/link_text.h"

#include <cstring>
#include <strings.h>

namespace zolu {

std::string LinkDialText(const char* link) {
  if (!link) return {};
  size_t n = std::strlen(link);
  if (n > 256) return {};  // longer than any number box
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(link[i]);
    if (c < 0x20 || c == 0x7F) return {};
  }
  if (strncasecmp(link, "sip:", 4) == 0 || strncasecmp(link, "sips:", 5) == 0) {
    size_t scheme = link[3] == ':' ? 4 : 5;
    if (n <= scheme || std::strchr(link, ' ')) return {};
    return "sip:" + std::string(link + scheme);
  }
  if (strncasecmp(link, "tel:", 4) != 0) return {};
  std::string number;
  // Parameters end the scan at the first semicolon: "tel:+49 (30) 12-34;ext=5" gives "+49301234".
  // A plus is accepted only before the first kept character.
  for (const char* p = link + 4; *p && *p != ';'; ++p) {
    char c = *p;
    if (c == '-' || c == '.' || c == '(' || c == ')' || c == ' ') continue;
    bool digit = c >= '0' && c <= '9';
    if (!digit && c != '+' && c != '*' && c != '#') return {};
    if (c == '+' && !number.empty()) return {};
    number += c;
  }
  return number;
}

}  // namespace zolu
