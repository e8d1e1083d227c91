#include "sip/sip_tokenizer.h"

#include <cstdio>
#include <initializer_list>

#include "sip/sip_diagnostic.h"

namespace zolu {

SipTokenTable sipTokens;

namespace {

enum ByteClass : unsigned char { kText, kBad, kDelim, kQuote, kOpenAngle, kCloseAngle };

// Two tables: inside angle brackets "/" is an ordinary character.
struct ByteClasses {
  unsigned char outside[256];
  unsigned char inside[256];
  constexpr ByteClasses() : outside(), inside() {
    for (int c = 0; c < 0x20; ++c) outside[c] = kBad;
    for (unsigned char c : {'\t', '\r', '\n', ' ', '&', ',', ':', ';', '=', '?', '@', '/'}) outside[c] = kDelim;
    outside[static_cast<unsigned char>('"')] = kQuote;
    outside[static_cast<unsigned char>('<')] = kOpenAngle;
    outside[static_cast<unsigned char>('>')] = kCloseAngle;
    for (int c = 0; c < 256; ++c) inside[c] = outside[c];
    inside[static_cast<unsigned char>('/')] = kText;
  }
};

constexpr ByteClasses kClasses;

// Both reports name the offset and show the bytes around it, so a log shows what
// the sender put there.
void ReportBadByte(const char* raw, int pos, int limit) {
  ParseDiagnostic("Error Invalid char or end not found", -1);
  char text[kSipDiagnosticSize];
  size_t used = static_cast<size_t>(snprintf(text, sizeof text, "Error at pos  %d,\n{", pos));
  int from = pos >= 10 ? pos - 10 : 0;
  for (int k = from; k < from + 16 && k < limit && used < sizeof text; ++k) {
    const char* form = k == pos ? "( 0x%02X)" : " 0x%02X";
    used += static_cast<size_t>(snprintf(text + used, sizeof text - used, form, static_cast<unsigned char>(raw[k])));
  }
  if (used < sizeof text - 1) {
    text[used++] = '}';
    text[used] = 0;
  }
  ParseDiagnostic(text, -1);
}

}  // namespace

int TokenizeSipHeader(SipMessage* message) {
  SipToken* const tokens = sipTokens.tokens;
  const char* const raw = message->raw;
  int limit = message->receivedLength;
  if (limit > kSipRawSize) limit = kSipRawSize;
  if (limit < 0) limit = 0;

  int count = 0;
  SipToken* current = &tokens[0];
  *current = SipToken{};
  int start = 0;
  bool insideAngle = false;

  // Closes the current token at position end and opens the next one.
  auto close = [&](int end, int delim) -> bool {
    current->text = raw + start;
    current->length = end - start;
    if (current->endDelim == 0) current->endDelim = delim;
    if (++count >= kMaxSipTokens) return false;
    current = &tokens[count];
    *current = SipToken{};
    current->startDelim = delim;
    return true;
  };

  const unsigned char* classes = kClasses.outside;
  for (int i = 0;; ++i) {
    // Most bytes are token characters: skip them in a tight loop.
    while (i < limit && classes[static_cast<unsigned char>(raw[i])] == kText) ++i;
    if (i >= limit) break;
    const unsigned char c = static_cast<unsigned char>(raw[i]);
    switch (classes[c]) {
      case kBad:
        ReportBadByte(raw, i, limit);
        return -1;
      case kDelim:
        if (i > start && !close(i, c)) return -1;
        start = i + 1;
        if (c > 0x20 || c == '\n') {
          current->startDelim = c;
          if (count > 0 && tokens[count - 1].endDelim < 0x21) tokens[count - 1].endDelim = c;
          if (c == '\n' && i + 1 < limit &&
              (raw[i + 1] == '\n' || (raw[i + 1] == '\r' && i + 2 < limit && raw[i + 2] == '\n'))) {
            // An unclosed "<" leaves nothing that can be interpreted.
            if (insideAngle) return -1;
            if (count > 0 && tokens[count - 1].endDelim == 0) tokens[count - 1].endDelim = '\n';
            message->headerLength = i + 2;
            tokens[count] = SipToken{};
            tokens[count + 1] = SipToken{};
            sipTokens.count = count;
            return count;
          }
        }
        continue;
      case kQuote: {
        // A quoted string ends at the next quote that no backslash escapes
        // (RFC 3261 quoted-pair) and never runs past its line: an unclosed one
        // ends there and marks the message.
        int j = i + 1;
        bool unclosed = false;
        while (j < limit && raw[j] != '"') {
          if (raw[j] == '\r' || raw[j] == '\n') {
            unclosed = true;
            break;
          }
          if (kClasses.outside[static_cast<unsigned char>(raw[j])] == kBad) {
            ReportBadByte(raw, j, limit);
            return -1;
          }
          if (raw[j] == '\\' && j + 1 < limit && raw[j + 1] != '\r' && raw[j + 1] != '\n') ++j;
          ++j;
        }
        if (j >= limit) {
          ReportBadByte(raw, limit, limit);
          return -1;
        }
        // What stood before the opening quote is dropped.
        start = i + 1;
        current->startDelim = '"';
        current->endDelim = '"';
        if (!close(j, '"')) return -1;
        if (unclosed) {
          message->flaws |= kFlawQuote;
          start = j;
          i = j - 1;  // the line end is read as usual
          continue;
        }
        start = j + 1;
        i = j;
        continue;
      }
      case kOpenAngle:
        if (i > start && !close(i, 0)) return -1;
        current->startDelim = '<';
        start = i + 1;
        insideAngle = true;
        classes = kClasses.inside;
        continue;
      case kCloseAngle:
        if (i > start) {
          current->endDelim = '>';
          if (!close(i, '>')) return -1;
        } else if (count > 0 && tokens[count - 1].endDelim < 0x21) {
          // "<sip:a@b >": the token before the space is the one that ends the URI.
          tokens[count - 1].endDelim = '>';
        }
        current->startDelim = '>';
        start = i + 1;
        insideAngle = false;
        classes = kClasses.outside;
        continue;
    }
  }
  ReportBadByte(raw, limit, limit);
  return -1;
}

}  // namespace zolu
