// Small operations on tokens shared by the parser and the header parsers.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/sip_message.h"

namespace zolu {

// A delimiter that carries meaning (not white space, not CR).
inline bool IsSignificantDelim(int delim) { return delim > 0x20 || delim == '\n'; }

// Compares letters ignoring ASCII case by clearing bit 5 of every byte, eight
// bytes at a time. Only for words made of letters and "-": "-" folds to CR,
// which never occurs inside a token, so it still matches exactly.
inline bool FoldedEqual(const char* a, const char* b, int length) {
  constexpr uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  while (length >= 8) {
    uint64_t x, y;
    memcpy(&x, a, 8);
    memcpy(&y, b, 8);
    if ((x ^ y) & kFold) return false;
    a += 8;
    b += 8;
    length -= 8;
  }
  while (length > 0) {
    if ((*a ^ *b) & 0xDF) return false;
    ++a;
    ++b;
    --length;
  }
  return true;
}

// Exact length first, then the letters ignoring case.
template <int N>
inline bool IsWord(const SipToken& token, const char (&word)[N]) {
  return token.length == N - 1 && FoldedEqual(token.text, word, N - 1);
}

inline bool IsQuoted(const SipToken& token) { return token.startDelim == '"' && token.endDelim == '"'; }

// The first token with its length reaching the end of the last one.
inline SipToken Stretch(const SipToken& first, const SipToken& last) {
  SipToken field = first;
  field.length = static_cast<int>(last.text + last.length - first.text);
  return field;
}

// A header line from its name to its last value token, one byte more when that
// token was closed by ">" or a quote so the closing character is kept.
inline SipToken LineOf(const SipToken& name, const SipToken& last) {
  SipToken line = Stretch(name, last);
  if (last.endDelim == '>' || last.endDelim == '"') ++line.length;
  return line;
}

// Skips spaces and tabs, takes an optional "-", then digits up to the first
// other byte. Wraps silently on overflow (no check, by design of the format).
inline int DecimalValue(const char* text, int length) {
  int i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < length && text[i] == '-') {
    negative = true;
    ++i;
  }
  uint32_t value = 0;
  while (i < length && text[i] >= '0' && text[i] <= '9') {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    ++i;
  }
  return static_cast<int>(negative ? 0u - value : value);
}

inline int DecimalValue(const SipToken& token) { return DecimalValue(token.text, token.length); }

}  // namespace zolu
