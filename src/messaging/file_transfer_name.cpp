/*
 * Turns a name offered by the peer into a plain file name, recognises names the phone keeps for
 * itself, and derives the next candidate when a name is taken. The functions hold no state; the
 * caller feeds each candidate back in until one can be used.
 */
#include "messaging/file_transfer_name.h"

#include <cstdio>
#include <cstring>

namespace zolu {

int SafeReceivedName(const char* offered, char* out) {
  if (!offered) return -1;
  const char* start = offered;
  // "docs/a\b.txt" gives "b.txt"; a trailing separator leaves an empty name, which is refused
  // below.
  for (const char* p = offered; *p; ++p)
    if (*p == '\\' || *p == '/') start = p + 1;
  size_t n = std::strlen(start);
  if (n == 0 || n >= kTransferNameSize) return -1;
  if (std::strcmp(start, ".") == 0 || std::strcmp(start, "..") == 0) return -1;
  // A leading "-" reads as an option to any tool the user runs on the file.
  if (start[0] == '-') return -1;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(start[i]);
    if (c < 0x20 || c == 0x7F) return -1;
  }
  std::memcpy(out, start, n + 1);
  return static_cast<int>(n);
}

bool IsPhoneOwnName(const char* name) {
  static const char* const kOwnFiles[] = {"config.xml", "phonebook.xml", "secret.key"};
  static const char* const kForms[] = {"", ".bad", ".tmp", ".bad.tmp"};
  if (std::strcmp(name, "img") == 0) return true;
  for (const char* file : kOwnFiles) {
    size_t n = std::strlen(file);
    // The rest after the prefix must match a form exactly: config.xml.bad is an own name,
    // config.xml2 is not.
    if (std::strncmp(name, file, n) != 0) continue;
    for (const char* form : kForms)
      if (std::strcmp(name + n, form) == 0) return true;
  }
  return false;
}

int NextBracketName(const char* name, char* out, int capacity) {
  int length = static_cast<int>(std::strlen(name));
  int ext = length;
  // Index 0 is not examined, so .profile has no extension and becomes .profile[1].
  for (int i = length - 1; i > 0; --i) {
    if (name[i] == '.') {
      ext = i;
      break;
    }
  }
  int base = ext;
  unsigned number = 0;
  if (ext >= 3 && name[ext - 1] == ']') {
    int open = ext - 2;
    while (open >= 0 && name[open] >= '0' && name[open] <= '9') --open;
    int digits = ext - 2 - open;
    // More than nine digits could overflow the count; such a group is not a count.
    if (open >= 0 && name[open] == '[' && digits >= 1 && digits <= 9) {
      // For a[9].txt, ext is 4 and open is 1; number becomes 9, base 1, and the result is
      // a[10].txt.
      for (int i = open + 1; i < ext - 1; ++i) number = number * 10 + static_cast<unsigned>(name[i] - '0');
      base = open;
    }
  }
  int n = std::snprintf(out, static_cast<size_t>(capacity), "%.*s[%u]%s", base, name, number + 1, name + ext);
  return (n < 0 || n >= capacity) ? -1 : n;
}

}  // namespace zolu
