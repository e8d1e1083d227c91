// What the user typed: cleaning it up, telling numbers from addresses, and
// finding where a target lives.
#include <arpa/inet.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/phone_engine.h"
#include "platform/net/resolver.h"
#include "sip/call_control.h"

namespace zolu {

// Blanks around the text are dropped: one after the first kept character only sets a flag, and the
// next non-blank then gives -3. So " 1234 " yields "1234" and 4, while "12 34" is refused. Bytes
// from 0x7B up, which covers all non-ASCII text, give -1. The buffer may hold a partial copy after
// an error.
int NormaliseDialText(const char* text, char* buffer, int capacity) {
  if (!text || !*text) return -4;
  int n = 0;
  bool blankAfterText = false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned char c = *p;
    if (c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c >= 0x7B) return -1;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      if (n > 0) blankAfterText = true;
      continue;
    }
    if (blankAfterText) return -3;
    if (std::strchr("\"'/<>\\^", c)) return -2;
    if (n >= capacity - 1) return -1;
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = 0;
  if (n < 3) return -4;
  unsigned char last = static_cast<unsigned char>(buffer[n - 1]);
  // The ending must be a digit or a letter: "101." gives -5, "bob@" gives -6 and "[::1]" gives -7.
  if (last < '0' || last > 'z') return -5;
  if (last >= ':' && last <= '@') return -6;
  if (last >= '[' && last <= '`') return -7;
  return n;
}

int IsPhoneNumber(const char* text, int length) {
  int dots = 0;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '(' || c == ')') return 1;
    if (c == ':' || c == ';' || c == '@') return 0;
    if (c == '.' && ++dots > 1) return 0;
  }
  return 1;
}

int ResolveTarget(const char* uri, CallSession* s) {
  const char* p = uri;
  if (strncasecmp(p, "sip:", 4) == 0) p += 4;
  const char* at = std::strchr(p, '@');
  if (at) {
    Slice user{};
    if (PoolAppend(s->pool, user, p, static_cast<int>(at - p)) == 0) {
      s->dialog.requestUri.user.length = user.length;
      s->dialog.requestUri.user.text = user.text;
    }
    p = at + 1;
  }
  size_t hostLen = std::strcspn(p, ":;?");
  if (hostLen == 0 || hostLen >= 127) return -1;
  char host[128];
  std::memcpy(host, p, hostLen);
  host[hostLen] = 0;
  uint32_t ip = 0;
  uint32_t quad = ParseDottedQuad(static_cast<int>(hostLen), host);
  if (quad) {
    ip = htonl(quad);
  } else if (ResolveHost(host, &ip) != 0) {
    return -2;
  }
  s->peerIp = ip;
  PoolAppend(s->pool, s->peerHost, host, static_cast<int>(hostLen));
  const char* rest = p + hostLen;
  if (*rest == ':') {
    ++rest;
    if (*rest < '1' || *rest > '9') return -1;
    char* end = nullptr;
    // The first character is already known to be 1 to 9, so base 0 can only read decimal here.
    long port = std::strtol(rest, &end, 0);
    if (port <= 0 || port > 65535) return -1;
    s->peerSipPort = static_cast<int>(port);
  } else {
    s->peerSipPort = 5060;
  }
  return 0;
}

}  // namespace zolu
