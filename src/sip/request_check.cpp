#include "sip/request_check.h"

#include "sip/sip_headers.h"
#include "sip/sip_token_text.h"

namespace zolu {

namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '!': case '%': case '*': case '_': case '+': case '`': case '\'': case '~':
      return true;
    default:
      return false;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool FoldedIs(const char* text, int length, const char* word) {
  int i = 0;
  for (; i < length && word[i]; ++i)
    if ((text[i] | 0x20) != (word[i] | 0x20)) return false;
  return i == length && !word[i];
}

// The three parts of "Method SP Request-URI SP SIP-Version", each a slice of
// the first line; false when the line is not made so (RFC 3261 section 25.1:
// one space apart, no white space inside the URI, no brackets around it).
struct RequestLine {
  SipToken method, uri, version;
};

bool SplitRequestLine(const SipToken& line, RequestLine* out) {
  const char* t = line.text;
  int n = line.length;
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t')) --n;  // trailing blanks are tolerated
  int i = 0;
  while (i < n && IsTokenChar(t[i])) ++i;
  if (i == 0 || i >= n || t[i] != ' ') return false;
  out->method = SipToken{};
  out->method.text = t;
  out->method.length = i;
  int uriStart = ++i;
  while (i < n && t[i] != ' ' && t[i] != '\t') ++i;
  if (i == uriStart || i >= n || t[i] != ' ' || t[uriStart] == '<') return false;
  out->uri = SipToken{};
  out->uri.text = t + uriStart;
  out->uri.length = i - uriStart;
  out->version = SipToken{};
  out->version.text = t + i + 1;
  out->version.length = n - i - 1;
  // "SIP/" 1*DIGIT "." 1*DIGIT
  const char* v = out->version.text;
  int m = out->version.length;
  if (m < 7 || !FoldedIs(v, 4, "SIP/")) return false;
  int k = 4;
  if (!IsDigit(v[k])) return false;
  while (k < m && IsDigit(v[k])) ++k;
  if (k >= m || v[k] != '.') return false;
  if (++k >= m) return false;
  while (k < m && IsDigit(v[k])) ++k;
  return k == m;
}

// The scheme of a URI, up to its colon; empty when it has none.
SipToken SchemeOf(const SipToken& uri) {
  SipToken scheme{};
  scheme.text = uri.text;
  for (int i = 0; i < uri.length; ++i)
    if (uri.text[i] == ':') {
      scheme.length = i;
      return scheme;
    }
  return scheme;
}

// Methods are case-sensitive; the parser already accepts any case after an
// upper-case first letter, and so does this check.
int MethodBit(const SipToken& name) {
  if (name.length == 0 || name.text[0] < 'A' || name.text[0] > 'Z') return 0;
  return MethodBitOf(name);
}

// Whether an Accept value names a media range that covers application/sdp.
bool AcceptsSdp(const SipToken& accept) {
  const char* t = accept.text;
  int n = accept.length;
  int i = 0;
  while (i < n) {
    while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == ',' || t[i] == '\r' || t[i] == '\n')) ++i;
    int start = i;
    while (i < n && t[i] != ',' && t[i] != ';' && t[i] != ' ' && t[i] != '\t') ++i;
    int length = i - start;
    if (FoldedIs(t + start, length, "application/sdp") || FoldedIs(t + start, length, "application/*") ||
        FoldedIs(t + start, length, "*/*"))
      return true;
    while (i < n && t[i] != ',') ++i;  // parameters of this range
  }
  return false;
}

int RequestRefusal(const SipMessage& m, int method) {
  // The parse looked only at the words of the line; the grammar is checked here.
  RequestLine line;
  if (!SplitRequestLine(m.firstLine, &line)) return 400;
  if (line.version.length != 7 || !FoldedIs(line.version.text, 7, "SIP/2.0")) return 505;
  if (m.flaws) return 400;
  if (m.from.uri.whole.length == 0 || m.to.uri.whole.length == 0 || m.callId.length == 0 || m.cseqLine.length == 0)
    return 400;
  if (method == 0) return 501;
  if (m.cseqMethod != method) return 400;
  SipToken scheme = SchemeOf(line.uri);
  if (!FoldedIs(scheme.text, scheme.length, "sip") && !FoldedIs(scheme.text, scheme.length, "sips")) return 416;
  // This phone supports no extension, so every option a request requires is one it lacks.
  if (m.require.length > 0 && method != kAck && method != kCancel) return 420;
  if (method == kInvite && m.contentLength.value > 0 &&
      !(m.contentTypeCode == 5 && IsWord(m.contentSubtype, "sdp")))
    return 415;
  if ((method == kInvite || method == kOptions) && m.accept.length > 0 && !AcceptsSdp(m.accept)) return 406;
  return 0;
}

}  // namespace

int CheckReceived(const SipMessage& m) {
  if (m.firstLine.length == 0) return 0;  // nothing to tell; the receiver's own checks drop it
  if (m.firstLine.length >= 4 && FoldedIs(m.firstLine.text, 4, "SIP/")) return m.flaws ? -1 : 0;
  int i = 0;
  while (i < m.firstLine.length && IsTokenChar(m.firstLine.text[i])) ++i;
  SipToken name = m.firstLine;
  name.length = i;
  int method = MethodBit(name);
  int code = RequestRefusal(m, method);
  if (code == 0) return 0;
  // An ACK is never answered; an answer needs a Via to travel back by.
  if (method == kAck || m.viaCount < 1 || m.via[0].host.length == 0) return -1;
  return code;
}

}  // namespace zolu
