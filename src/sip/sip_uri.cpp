/*
 * Finds the parts of a SIP URI in a run of header tokens: one pass locates the token that follows
 * '@' and the last token of the URI, and user, host, port and the whole text are taken from those
 * two positions. It reads the shared sipTokens table, so the header must have been tokenized
 * first, and it reports malformed input through ParseDiagnostic.
 */
#include "sip/sip_uri.h"

#include <arpa/inet.h>

#include "engine/phone_engine.h"
#include "sip/sip_diagnostic.h"
#include "sip/sip_token_text.h"
#include "sip/sip_tokenizer.h"

namespace zolu {

namespace {

// A port is at most five digits and no more than 65535; a longer or negative
// number is not one (it would wrap when sent to).
bool FitsAPort(const SipToken& token) {
  int i = 0;
  while (i < token.length && (token.text[i] == ' ' || token.text[i] == '\t')) ++i;
  if (i < token.length && token.text[i] == '-') return false;
  int digits = 0;
  while (i + digits < token.length && token.text[i + digits] >= '0' && token.text[i + digits] <= '9') ++digits;
  // The digit count is tested first, so DecimalValue never gets a longer run; 70000 has five
  // digits and is refused by its value.
  return digits <= 5 && DecimalValue(token) <= 65535;
}

}  // namespace

int ParseSipUri(SipUri* uri, int firstToken, int tokenCount) {
  const SipToken* const tokens = sipTokens.tokens;
  int end = firstToken + tokenCount;
  if (end > sipTokens.count) end = sipTokens.count;
  if (firstToken < 0 || firstToken + 1 >= end) {
    ParseDiagnostic("ERROR: parseSipUri!", -1);
    return -1;
  }

  int hostIndex = -1;
  int last = firstToken + 1;
  if (tokens[firstToken].startDelim != '<') {
    // Without brackets the URI ends before its first parameter or at the first
    // white space; the header's end also ends it.
    for (int i = firstToken + 1; i < end; ++i) {
      if (i > firstToken + 1 && (tokens[i].startDelim == ';' || !IsSignificantDelim(tokens[i - 1].endDelim))) break;
      if (hostIndex < 0 && tokens[i].startDelim == '@') hostIndex = i;
      last = i;
    }
  } else {
    int i = firstToken + 1;
    for (; i < end; ++i) {
      if (hostIndex < 0 && tokens[i].startDelim == '@') hostIndex = i;
      if (tokens[i].endDelim == '>') break;
    }
    if (i >= end) {
      ParseDiagnostic("ERROR: parseSipUri '>' not found!", -1);
      return -1;
    }
    last = i;
  }

  // In sip:bob@host:5070 the '@' opens the third token, so the one before it is the user. Without
  // '@' the token after the scheme is the host and the user stays empty.
  if (hostIndex > firstToken + 1) {
    uri->user = tokens[hostIndex - 1];
  } else {
    hostIndex = firstToken + 1;
    uri->user = SipToken{};
  }
  uri->host = tokens[hostIndex];
  uri->host.value = 0;
  if (uri->host.length > 0 && uri->host.text[0] >= '0' && uri->host.text[0] <= '9') {
    uint32_t address = ParseDottedQuad(uri->host.length, uri->host.text);
    // Kept in network byte order; a host name leaves value at 0.
    if (address) uri->host.value = static_cast<int>(htonl(address));
  }

  if (uri->host.endDelim == ':') {
    if (hostIndex + 1 >= end) {
      ParseDiagnostic("ERROR: parseSipUri!", -1);
      return -1;
    }
    uri->port = tokens[hostIndex + 1];
    // User and host are already stored here, so *uri is only half filled after this -1.
    if (!FitsAPort(uri->port)) {
      ParseDiagnostic("ERROR: parseSipUri!", -1);
      return -1;
    }
    uri->port.value = DecimalValue(uri->port);
    if (last < hostIndex + 1) last = hostIndex + 1;
  } else {
    uri->port = SipToken{};
    uri->port.value = 5060;
  }

  uri->whole = Stretch(tokens[firstToken], tokens[last]);
  uri->whole.endDelim = tokens[last].endDelim;
  uri->whole.value = 0;
  return last + 1;
}

}  // namespace zolu
