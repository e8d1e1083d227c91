// The digest headers: Authorization, Proxy-Authorization, Proxy-Authenticate and
// WWW-Authenticate share one layout.
#include "sip/sip_diagnostic.h"
#include "sip/sip_headers.h"
#include "sip/sip_token_text.h"
#include "sip/sip_tokenizer.h"

namespace zolu {

// The field a parameter name stands for, found by its second letter and length
// before the whole name is compared; nullptr for other tokens. stale has no
// token field and is returned through isStale.
static SipToken* DigestParameter(DigestFields* f, const SipToken& name, int* bit, bool* isStale) {
  if (name.length < 2) return nullptr;
  *isStale = false;
  switch (name.text[1] | 0x20) {
    case 'l':
      if (IsWord(name, "algorithm")) return *bit = kDigestAlgorithm, &f->algorithm;
      break;
    case 'n':
      if (IsWord(name, "cnonce")) return *bit = kDigestCnonce, &f->cnonce;
      break;
    case 'o':
      if (IsWord(name, "domain")) return *bit = kDigestDomain, &f->domain;
      if (IsWord(name, "nonce")) return *bit = kDigestNonce, &f->nonce;
      if (IsWord(name, "qop")) return *bit = kDigestQop, &f->qop;
      break;
    case 'c':
      if (IsWord(name, "nc")) return *bit = kDigestNc, &f->nc;
      break;
    case 'p':
      if (IsWord(name, "opaque")) return *bit = kDigestOpaque, &f->opaque;
      break;
    case 'e':
      if (IsWord(name, "realm")) return *bit = kDigestRealm, &f->realm;
      if (IsWord(name, "response")) return *bit = kDigestResponse, &f->response;
      break;
    case 'r':
      if (IsWord(name, "uri")) return *bit = kDigestUri, &f->uri;
      break;
    case 's':
      if (IsWord(name, "username")) return *bit = kDigestUsername, &f->username;
      break;
    case 't':
      if (IsWord(name, "stale")) {
        *isStale = true;
        *bit = kDigestStale;
      }
      break;
  }
  return nullptr;
}

int ParseDigest(DigestFields* fields) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() < 1) {
    ParseDiagnostic("Error in Authorization", -1);
    return -1;
  }
  const SipToken* const tokens = sipTokens.tokens;
  fields->line = HeaderLine(h);
  if (!IsWord(tokens[h.first], "Digest")) {
    ParseDiagnostic("Error in authorization", -1);
    return -1;
  }
  for (int i = h.first + 1; i + 1 < h.end; ++i) {
    int bit = 0;
    bool isStale = false;
    SipToken* field = DigestParameter(fields, tokens[i], &bit, &isStale);
    if (!field && !isStale) continue;
    const SipToken& value = tokens[++i];
    if (isStale) {
      if (IsWord(value, "true")) {
        fields->stale = 1;
      } else if (IsWord(value, "false")) {
        fields->stale = 0;
      } else {
        ParseDiagnostic("Error in wwwAuth:stale!", -1);
        return -1;
      }
    } else {
      *field = value;
    }
    fields->present |= bit;
  }
  return 0;
}

static bool AnswerableAlgorithm(const DigestFields& f) {
  if (!(f.present & kDigestAlgorithm)) return true;
  return IsWord(f.algorithm, "MD5") || IsWord(f.algorithm, "MD5-sess");
}

int ParseChallenge(DigestFields* kept) {
  DigestFields next{};
  int r = ParseDigest(&next);
  if (r < 0) return r;
  // Servers offer one challenge per algorithm (SHA-256 and MD5): the first we
  // can answer is kept whole, never merged with another.
  if (kept->line.length == 0 || !AnswerableAlgorithm(*kept)) *kept = next;
  return 0;
}

}  // namespace zolu
