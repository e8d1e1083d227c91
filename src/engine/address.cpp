/*
 * Converts IPv4 addresses between text and 32-bit words and recognises the private ranges;
 * ParseDottedQuad puts the first group in the top byte, while IsPrivateAddress and FormatAddress
 * take network order, so a parsed value needs htonl before it goes to either.
 */
#include <arpa/inet.h>

#include <cstdio>

#include "engine/phone_engine.h"

namespace zolu {

int IsPrivateAddress(uint32_t ip) {
  const uint32_t host = ntohl(ip);
  if ((host >> 24) == 10) return 1;
  if ((host >> 20) == ((172u << 4) | 1u)) return 1;  // 172.16.0.0/12
  if ((host >> 16) == ((192u << 8) | 168u)) return 1;
  return 0;
}

uint32_t ParseDottedQuad(int length, const char* text) {
  if (length < 7 || length > 15) return 0;
  uint32_t address = 0;
  int i = 0;
  for (int group = 0; group < 4; ++group) {
    if (group > 0) {
      if (i >= length || text[i] != '.') return 0;
      ++i;
    }
    int digits = 0;
    uint32_t value = 0;
    while (i < length && digits < 3 && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || value > 255) return 0;
    address = (address << 8) | value;
  }
  // Text after the fourth group is allowed only behind a dot.
  if (i < length && text[i] != '.') return 0;
  return address;
}

int FormatAddress(uint32_t ip, char* buffer) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&ip);
  return snprintf(buffer, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // namespace zolu
