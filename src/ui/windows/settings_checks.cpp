/*
 * Tests texts typed by the user as ports, addresses, phone numbers and hosts, without changing or
 * storing them. Two helpers carry the work: OnlyCharacters limits the alphabet, and IsDottedQuad
 * parses four decimal groups for both NAT addresses and all-numeric hosts. Callers trim blanks
 * first, since a space fails unless allowSpace is set.
 */
#include "ui/windows/settings_checks.h"

#include <cstdlib>
#include <cstring>

namespace zolu {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDottedQuad(const char* text, size_t n) {
  int groups = 0;
  size_t i = 0;
  while (i <= n) {
    size_t start = i;
    unsigned value = 0;
    while (i < n && IsDigit(text[i])) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // A fourth digit fails even when the value is small, as in "0001".
      if (value > 255 || i - start >= 3) return false;
      ++i;
    }
    if (i == start) return false;
    ++groups;
    if (i == n) break;
    if (text[i] != '.') return false;
    ++i;
  }
  return groups == 4;
}

}  // namespace

bool OnlyCharacters(const char* text, const char* set, bool allowSpace) {
  for (const char* p = text; *p; ++p) {
    if (*p == ' ' && allowSpace) continue;
    if (!std::strchr(set, *p)) return false;
  }
  return true;
}

bool IsValidPortText(const char* text) {
  if (!*text || !OnlyCharacters(text, "1234567890", false)) return false;
  // Base 0 reads "010" as octal 8; "08" stops after the 0 and is refused as port 0.
  unsigned long v = std::strtoul(text, nullptr, 0);
  return v >= 1 && v <= 65535;
}

bool IsValidNatAddress(const char* text) {
  size_t n = std::strlen(text);
  if (n == 0) return true;
  if (n < 7 || n > 15 || !OnlyCharacters(text, "1234567890.", false)) return false;
  int dots = 0;
  for (size_t i = 0; i < n; ++i) dots += text[i] == '.';
  return dots == 3 && IsDottedQuad(text, n);
}

bool IsValidPhoneNumber(const char* text) { return OnlyCharacters(text, "1234567890+*", false); }

bool IsValidHost(const char* text, bool allowPort) {
  const char* colon = std::strchr(text, ':');
  size_t n = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
  if (colon) {
    if (!allowPort) return false;
    const char* port = colon + 1;
    // Decimal only: a port written with a leading 0 is not read as octal here.
    if (!*port || *port == '0' || !OnlyCharacters(port, "1234567890", false) || std::strlen(port) > 5) return false;
    if (std::strtoul(port, nullptr, 10) > 65535) return false;
  }
  if (n == 0 || n > 253) return false;
  bool numeric = true;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !IsDigit(c) && c != '-' && c != '.') return false;
    if (letter || c == '-') numeric = false;
    // No empty label, and no label that starts or ends with '-'.
    if (c == '.' && (i == 0 || text[i - 1] == '.' || text[i - 1] == '-')) return false;
    if (c == '-' && (i == 0 || text[i - 1] == '.')) return false;
  }
  if (text[n - 1] == '.' || text[n - 1] == '-') return false;
  // Digits and dots alone must form a full address: "10.0.0" fails, "10.0.0.a" passes as a name.
  return !numeric || IsDottedQuad(text, n);
}

}  // namespace zolu
