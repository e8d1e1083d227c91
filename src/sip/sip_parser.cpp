/*
 * Turns one received datagram into a filled SipMessage. LoadSipDatagram must run first: it stores
 * the bytes in raw with a terminator behind them. ParseSipMessage then splits them into the global
 * token table, reads the first line, hands each header to its parser and checks the body length.
 * The steps share the table's cursor, noMoreHeaders and error flag, so failures travel through
 * that flag rather than through return values. Token texts point into raw and last only as long as
 * its contents.
 */
#include "sip/sip_parser.h"

#include <cstddef>
#include <cstring>

#include "sip/sip_diagnostic.h"
#include "sip/sip_headers.h"
#include "sip/sip_token_text.h"
#include "sip/sip_tokenizer.h"
#include "sip/sip_uri.h"

namespace zolu {

int LoadSipDatagram(SipMessage* message, const char* data, int length, uint32_t ip, uint16_t port) {
  // Checked before anything is written, so a refused length leaves the message as it was.
  if (length < 0 || length > kMaxSipDatagram) return -1;
  if (length > 0) memcpy(message->raw, data, static_cast<size_t>(length));
  memcpy(message->raw + length, kSipTerminator, kSipTerminatorLength);
  // The count includes the terminator, which ParseSipMessage takes off again when it measures the
  // body.
  message->receivedLength = length + kSipTerminatorLength;
  message->sourceIp = ip;
  message->sourcePort = port;
  return message->receivedLength;
}

// A request method is recognised only when its first letter is written in upper
// case; the rest may be in any case.
static int RequestMethodBit(const SipToken& name) {
  int bit = MethodBitOf(name);
  if (!bit) return 0;
  return name.text[0] >= 'A' && name.text[0] <= 'Z' ? bit : 0;
}

// n is the index of the first header name, so the first line owns tokens 0 to n - 1.
static void ParseFirstLine(SipMessage* message, int n) {
  const SipToken* const tokens = sipTokens.tokens;
  if (n >= 1) message->firstLine = Stretch(tokens[0], tokens[n - 1]);
  if (n < 3) {
    ParseDiagnostic("First Line Error ", -1);
    return;
  }
  if (IsWord(tokens[0], "SIP")) {
    if (tokens[1].startDelim != '/') {
      ParseDiagnostic("Error in ver", -1);
      return;
    }
    int code = DecimalValue(tokens[2]);
    // The length test also keeps DecimalValue's silent wrap on long digit strings from passing as
    // a valid code.
    if (tokens[2].length > 3 || code < 99 || code > 999) {
      ParseDiagnostic("Error in FL status code", -1);
      return;
    }
    message->version = tokens[1];
    message->statusCode = tokens[2];
    message->statusCode.value = code;
    // A status line without a reason has just three tokens and leaves reason empty. "Not Found" is
    // two tokens, stretched into one text with its space.
    if (n > 3 && tokens[3].startDelim == ' ') message->reason = Stretch(tokens[3], tokens[n - 1]);
    message->kind |= kSipResponse;
    return;
  }

  // The URI's token count varies, so the version is found from the end: "INVITE sip:bob@host
  // SIP/2.0" gives six tokens, with SIP at 4 and 2.0 at 5.
  if (!IsWord(tokens[n - 2], "SIP")) {
    ParseDiagnostic("Error in first line!", -1);
    return;
  }
  message->version = tokens[n - 1];
  if (tokens[2].startDelim == ':' && (IsWord(tokens[1], "SIP") || IsWord(tokens[1], "SIPS"))) {
    // Any other initial, lower case included, gets a non-fatal report and leaves kind at 0, so the
    // headers are still read.
    switch (tokens[0].text[0]) {
      case 'A': case 'B': case 'C': case 'I': case 'M': case 'N': case 'O': case 'R': case 'U':
        break;
      default:
        ParseDiagnostic("Error :unknown method", 0);
        return;
    }
    // This can be 0 for an unknown name with an accepted initial; kind still marks the message as
    // a request.
    message->method = RequestMethodBit(tokens[0]);
    message->kind |= kSipRequest;
    int next = ParseSipUri(&message->requestUri, 1, n - 1);
    if (next < 0) ParseDiagnostic("ERROR hdr", next);
  }
  // Reached with kind 0 when the URI scheme is neither sip nor sips.
  if (message->kind == 0) ParseDiagnostic("Error in first line!", -1);
}

template <int N>
static bool IsName(const SipToken& name, const char (&word)[N]) {
  // No length is checked here: a word must stand under the case of its own length, or the
  // comparison could match a mere prefix.
  return FoldedEqual(name.text, word, N - 1);
}

// Header names are told apart by length before any letter is compared.
static void DispatchHeader(SipMessage* m) {
  // Whichever parser is chosen must move the cursor on, or the loop in ParseSipMessage would never
  // end. Each match returns at once so that SkipUnknownHeader does not swallow the following
  // header.
  const SipToken& name = sipTokens.tokens[sipTokens.cursor];
  switch (name.length) {
    case 1:
      // The compact forms of RFC 3261 section 7.3.3; the others name headers
      // that are not read in their long form either.
      switch (name.text[0] | 0x20) {
        case 'v': return (void)ParseVia(m);
        case 'f': return (void)ParseAddress(&m->from);
        case 't': return (void)ParseAddress(&m->to);
        case 'i': return (void)ParseWholeValue(&m->callId, "Error in call id");
        case 'm': return (void)ParseContact(m);
        case 'l': return (void)ParseContentLength(m);
        case 'c': return (void)ParseContentType(m);
      }
      break;
    case 2:
      if (IsName(name, "To")) return (void)ParseAddress(&m->to);
      break;
    case 3:
      if (IsName(name, "Via")) return (void)ParseVia(m);
      break;
    case 4:
      if (IsName(name, "CSeq")) return (void)ParseCSeq(m);
      if (IsName(name, "From")) return (void)ParseAddress(&m->from);
      break;
    case 6:
      if (IsName(name, "Accept")) return (void)ParseOptionalValue(&m->accept);
      break;
    case 7:
      if (IsName(name, "Require")) return (void)ParseOptionalValue(&m->require);
      if (IsName(name, "Call-ID")) return (void)ParseWholeValue(&m->callId, "Error in call id");
      if (IsName(name, "Contact")) return (void)ParseContact(m);
      if (IsName(name, "Expires")) return (void)ParseNumberHeader(&m->expires);
      break;
    case 9:
      if (IsName(name, "Call-Rate")) return (void)ParseWholeValue(&m->callRate, "Error in  CallRate");
      break;
    case 12:
      if (IsName(name, "Max-Forwards")) return (void)ParseNumberHeader(&m->maxForwards);
      if (IsName(name, "Content-Type")) return (void)ParseContentType(m);
      if (IsName(name, "Record-Route")) return (void)ParseRecordRoute(m);
      break;
    case 13:
      if (IsName(name, "Authorization")) return (void)ParseDigest(&m->authorization);
      break;
    case 14:
      if (IsName(name, "Content-Length")) return (void)ParseContentLength(m);
      break;
    case 16:
      // With several challenges, a SHA-256 one followed by an MD5 one leaves the MD5 one kept.
      if (IsName(name, "WWW-Authenticate")) return (void)ParseChallenge(&m->wwwAuthenticate);
      break;
    case 18:
      if (IsName(name, "Proxy-Authenticate")) return (void)ParseChallenge(&m->proxyAuthenticate);
      break;
    case 19:
      if (IsName(name, "Proxy-Authorization")) return (void)ParseDigest(&m->proxyAuthorization);
      break;
  }
  SkipUnknownHeader(m);
}

int ParseSipMessage(SipMessage* message) {
  // Clears only the fields laid out before receivedLength, so what LoadSipDatagram stored
  // survives.
  memset(static_cast<void*>(message), 0, offsetof(SipMessage, receivedLength));
  message->headerLength = 0;
  sipTokens.count = 0;
  sipTokens.cursor = 0;
  sipTokens.noMoreHeaders = 0;
  sipTokens.error = 0;

  const int count = TokenizeSipHeader(message);
  if (count < 0) {
    sipTokens.count = 0;
    // Some tokenizer failures, such as a full token table, make no report, so the flag is set
    // here.
    sipTokens.error = 1;
    return -1;
  }
  if (count == 0) {
    ParseDiagnostic("Error !", -1);
    return -1;
  }
  if (count < 20) {
    ParseDiagnostic("Error too few tokens!", -1);
    return -1;
  }

  const SipToken* const tokens = sipTokens.tokens;
  int firstName = 0;
  while (firstName < count && !(tokens[firstName].startDelim == '\n' && tokens[firstName].endDelim == ':')) ++firstName;
  ParseFirstLine(message, firstName);
  // A broken first line still lets the headers be read, so that the request can
  // be answered; the parse's result stays a failure.
  const int firstLineError = sipTokens.error;
  sipTokens.error = 0;

  sipTokens.cursor = firstName;
  // Without a header name the cursor stands past the last token and must not be dispatched.
  if (firstName >= count) sipTokens.noMoreHeaders = 1;
  while (!sipTokens.noMoreHeaders && !sipTokens.error) DispatchHeader(message);
  sipTokens.error |= firstLineError;

  // With CRLF line ends headerLength is the index of the blank line's LF, and the body starts one
  // byte later. A receivedLength of 509 and a headerLength of 400 leave 100 body bytes.
  const int bodyReceived = message->receivedLength - message->headerLength - 9;
  // A missing Content-Length counts as 0, so it fails only when a body is present. With 100 bytes
  // received, a claim of 60 fails but stays 60; a claim of 150 also sets the flaw and is cut to
  // 100.
  if (bodyReceived != message->contentLength.value) ParseDiagnostic("Error invalid content len", -1);
  if (message->contentLength.value > bodyReceived) message->flaws |= kFlawContentLength;
  // Everything after the parser reads the body by this length: it may not reach past
  // what arrived (a datagram cut at the receive buffer, or a peer that claims more).
  if (message->contentLength.value > bodyReceived) message->contentLength.value = bodyReceived > 0 ? bodyReceived : 0;
  return sipTokens.error ? -1 : 0;
}

}  // namespace zolu
