// The Via header: one entry per header line.
#include "sip/sip_diagnostic.h"
#include "sip/sip_headers.h"
#include "sip/sip_token_text.h"
#include "sip/sip_tokenizer.h"

namespace zolu {

// A Via port in C notation: "0x" hexadecimal, a leading "0" octal, else decimal.
// At most five digits (the "0x" prefix does not count, so 0x13C4 is a port);
// returns -1 for anything else or a value above 65535.
static int ViaPortValue(const SipToken& token) {
  const char* text = token.text;
  int length = token.length;
  int base = 10;
  // A bare "0x" is too short for this branch; it falls to the octal one, where the x is refused. A
  // single "0" stays decimal.
  if (length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
    length -= 2;
  } else if (length > 1 && text[0] == '0') {
    base = 8;
  }
  // Five digits of the largest base give at most 0xFFFFF, so value cannot overflow and one range
  // check after the loop is enough.
  if (length < 1 || length > 5) return -1;
  int value = 0;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    // Refuses digits the base lacks: "010" is 8, but "08" gives -1.
    if (digit >= base) return -1;
    value = value * base + digit;
  }
  return value <= 65535 ? value : -1;
}

int ParseVia(SipMessage* message) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() < 1) {
    ParseDiagnostic("Error: Via not found:", -1);
    return -1;
  }
  const SipToken* const tokens = sipTokens.tokens;
  // The entry is filled in place but counted only at the end, so a refused Via leaves viaCount
  // alone. Clearing it removes what an earlier refused or surplus line left there.
  ViaEntry* entry = &message->via[message->viaCount];
  *entry = ViaEntry{};
  entry->line = HeaderLine(h);

  if (h.valueCount() < 3) {
    ParseDiagnostic("Error in Via!", -1);
    return -1;
  }
  if (!IsWord(tokens[h.first], "SIP")) {
    ParseDiagnostic("Error: unknown protocol!", -1);
    return -1;
  }
  // SIP/2.0/UDP host splits into SIP, 2.0, UDP and host, so the host is the fourth value token. It
  // must follow a space; a slash there means the protocol part has a piece too many.
  const int host = h.first + 3;
  if (host >= h.end || tokens[host].startDelim != ' ') {
    ParseDiagnostic("ErrorSP!", -1);
    return -1;
  }
  if (tokens[host].length <= 3) {
    ParseDiagnostic("Error: Via address not found!", -1);
    return -1;
  }
  entry->version = tokens[h.first + 1];
  entry->transport = tokens[h.first + 2];
  entry->host = tokens[host];

  int i = host + 1;
  if (i < h.end && tokens[i].startDelim == ':') {
    int port = ViaPortValue(tokens[i]);
    if (port < 0) {
      ParseDiagnostic("Error in port!", -1);
      return -1;
    }
    entry->port = tokens[i];
    entry->port.value = port;
    ++i;
  } else {
    // Only the number is defaulted: port.length stays 0, which tells an absent port from a written
    // 5060.
    entry->port.value = 5060;
  }

  // A name needs a token after it to serve as its value, and the present bits make the first
  // occurrence win.
  for (; i + 1 < h.end; ++i) {
    const SipToken& name = tokens[i];
    if (!(entry->present & kViaBranch) && IsWord(name, "branch")) {
      entry->branch = tokens[++i];
      entry->present |= kViaBranch;
    } else if (!(entry->present & kViaReceived) && IsWord(name, "received")) {
      entry->received = tokens[++i];
      entry->present |= kViaReceived;
    } else if (!(entry->present & kViaRport) && name.endDelim == '=' && IsWord(name, "rport")) {
      entry->rport = tokens[++i];
      entry->rport.value = DecimalValue(entry->rport);
      entry->present |= kViaRport;
    }
  }

  // Once ten entries are counted, further lines reuse via[10] and the count stays put.
  if (message->viaCount < kMaxVia) ++message->viaCount;
  return 0;
}

}  // namespace zolu
