/*
 * Answers a digest challenge in three steps that have to run in order. PrepareDigestClient settles
 * the qop and the client's own values, ComputeHa1 hashes the credentials, and ComputeResponse or
 * ComputeResponseForMethod joins that hash with the method, the URI and the nonce. The same
 * DigestClientValues must go through all three, since the cnonce it holds can enter both hashes.
 * The MD5 context belongs to each thread, while the nonce count and the cnonce source are shared
 * by the whole process. Preparation reports success as 0, the hashing functions as 1.
 */
#include "sip/digest.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstring>

#include "sip/method_names.h"

namespace zolu {

namespace {

// Narrower than the name table: REFER and NOTIFY have names but no bit here, so ComputeResponse
// returns 0 for them. ComputeResponseForMethod does not apply this mask.
constexpr int kMethodsWithDigest = kInvite | kAck | kOptions | kBye | kCancel | kRegister | kMessage | kInfo;
constexpr int kCnonceBytes = 8;

// One context per thread, made once: the digest path then allocates nothing after
// the first challenge a thread answers.
struct Md5Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Md5Context() { EVP_MD_CTX_free(ctx); }
};
thread_local Md5Context t_md5;

// Feeds the parts to MD5 one after another, so callers need not join them in a buffer. A part of
// length 0 is skipped and its pointer never read; a negative length fails. The init call resets
// the context, so an earlier call that returned halfway leaves nothing behind. out needs 16 bytes
// and is written only after all parts are consumed.
int Md5Raw(const char* const* parts, const int* lengths, int count, unsigned char* out) {
  EVP_MD_CTX* ctx = t_md5.ctx;
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1) return 0;
  for (int i = 0; i < count; ++i) {
    if (lengths[i] < 0) return 0;
    if (lengths[i] && EVP_DigestUpdate(ctx, parts[i], static_cast<size_t>(lengths[i])) != 1) return 0;
  }
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx, out, &n) != 1 || n != 16) return 0;
  return 1;
}

// Compares whole words, ignoring ASCII case. The length test comes first because a need not end in
// a NUL, and it keeps "auth" from matching the start of "auth-int".
bool SameWord(const char* a, int length, const char* word) {
  if (static_cast<int>(std::strlen(word)) != length) return false;
  for (int i = 0; i < length; ++i) {
    char x = a[i], y = word[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool Has(const DigestFields& c, int bit) { return (c.present & bit) != 0; }

// Nonce uses are counted for the last nonce answered only: a registrar hands out
// one nonce at a time, and a new one starts the count again.
struct NonceCount {
  uint32_t nonceHash;
  uint32_t count;
};
NonceCount g_nonceCount;

uint32_t HashText(const char* text, int length) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

// Nonces A, A, B, A in turn return 1, 2, 1, 1, since only the hash of the latest one is kept. A
// count of 0 marks that no nonce has been seen yet.
uint32_t CountNonceUse(const SipToken& nonce) {
  uint32_t h = HashText(nonce.text, nonce.length);
  if (g_nonceCount.count == 0 || g_nonceCount.nonceHash != h) {
    g_nonceCount.nonceHash = h;
    g_nonceCount.count = 0;
  }
  return ++g_nonceCount.count;
}

// Eight random bytes become 16 hex characters, so capacity must be at least 17 with the NUL.
int RandomCnonce(char* out, int capacity) {
  unsigned char bytes[kCnonceBytes];
  if (capacity < 2 * kCnonceBytes + 1 || RAND_bytes(bytes, kCnonceBytes) != 1) return -1;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < kCnonceBytes; ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  out[2 * kCnonceBytes] = 0;
  return 2 * kCnonceBytes;
}

CnonceSource g_cnonceSource = nullptr;

}  // namespace

void HexDigest(const unsigned char* md5, char* out) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[md5[i] >> 4];
    out[2 * i + 1] = kHex[md5[i] & 15];
  }
  out[kDigestHexLength] = 0;
}

int Md5Hex(const char* const* parts, const int* lengths, int count, char* out) {
  unsigned char md5[16];
  if (!Md5Raw(parts, lengths, count, md5)) return 0;
  HexDigest(md5, out);
  return 1;
}

// The order of the list does not matter: "auth-int,auth" still gives kQopAuth. A list with no
// known word gives -1, unlike a missing or empty qop, which gives kQopNone.
int ChooseQop(const DigestFields& challenge) {
  if (!Has(challenge, kDigestQop) || challenge.qop.length <= 0) return kQopNone;
  bool auth = false, authInt = false;
  const char* p = challenge.qop.text;
  const char* end = p + challenge.qop.length;
  while (p < end) {
    while (p < end && (*p == ',' || *p == ' ' || *p == '\t')) ++p;
    const char* word = p;
    while (p < end && *p != ',' && *p != ' ' && *p != '\t') ++p;
    int n = static_cast<int>(p - word);
    if (SameWord(word, n, "auth")) auth = true;
    if (SameWord(word, n, "auth-int")) authInt = true;
  }
  if (auth) return kQopAuth;
  if (authInt) return kQopAuthInt;
  return -1;
}

// The struct is cleared first, so values the answer does not use stay empty and later steps can
// test for them. An unknown qop or algorithm is refused before the nonce is counted, so such a
// challenge uses up no count.
int PrepareDigestClient(const DigestFields& challenge, DigestClientValues* client) {
  std::memset(client, 0, sizeof *client);
  int qop = ChooseQop(challenge);
  if (qop < 0) return -1;
  client->qop = qop;
  if (Has(challenge, kDigestAlgorithm)) {
    const SipToken& a = challenge.algorithm;
    if (SameWord(a.text, a.length, "MD5-sess")) {
      client->sessionKey = 1;
    } else if (!SameWord(a.text, a.length, "MD5")) {
      return -1;  // answering another algorithm with MD5 could only be refused
    }
  }
  // Without qop and without a session key the response formula has no cnonce or count, so none is
  // drawn.
  if (qop == kQopNone && !client->sessionKey) return 0;
  int n = g_cnonceSource ? g_cnonceSource(client->cnonce, static_cast<int>(sizeof client->cnonce))
                         : RandomCnonce(client->cnonce, static_cast<int>(sizeof client->cnonce));
  // The cnonce may have at most 32 characters, which leaves the last byte of the field for the
  // NUL.
  if (n <= 0 || n >= static_cast<int>(sizeof client->cnonce)) return -1;
  client->cnonce[n] = 0;
  client->cnonceLength = n;
  if (qop != kQopNone) {
    if (!Has(challenge, kDigestNonce)) return -1;
    uint32_t count = CountNonceUse(challenge.nonce);
    static const char kHex[] = "0123456789abcdef";
    // Writes the count from its highest four bits down: a count of 18 is hex 12 and becomes
    // "00000012".
    for (int i = 0; i < 8; ++i) client->nc[i] = kHex[(count >> (28 - 4 * i)) & 15];
    client->nc[8] = 0;
  }
  return 0;
}

int ComputeHa1(const char* username, const char* password, const DigestFields& challenge,
               const DigestClientValues& client, char* ha1Out) {
  if (!Has(challenge, kDigestRealm) || !username || !password) return 0;
  const char* parts[5] = {username, ":", challenge.realm.text, ":", password};
  int lengths[5] = {static_cast<int>(std::strlen(username)), 1, challenge.realm.length, 1,
                    static_cast<int>(std::strlen(password))};
  unsigned char ha1[16];
  if (!Md5Raw(parts, lengths, 5, ha1)) return 0;
  if (client.sessionKey) {
    if (!Has(challenge, kDigestNonce) || client.cnonceLength <= 0) return 0;
    // The raw bytes of the first hash, not their hex form, as RFC 2617's own
    // sample code and the registrars built on it do.
    const char* sessionParts[5] = {reinterpret_cast<const char*>(ha1), ":", challenge.nonce.text, ":",
                                   client.cnonce};
    int sessionLengths[5] = {16, 1, challenge.nonce.length, 1, client.cnonceLength};
    // ha1 is both the first input and the output here. That works only because Md5Raw writes its
    // result after reading every part.
    if (!Md5Raw(sessionParts, sessionLengths, 5, ha1)) return 0;
  }
  HexDigest(ha1, ha1Out);
  return 1;
}

// Hashes method and URI into HA2, adding the body hash for auth-int, then joins it with HA1 and
// the nonce. ha1 and entityHash must each hold 32 hex characters, because their lengths are
// assumed and not measured.
int ComputeResponseForMethod(const char* ha1, const DigestFields& challenge, const char* method,
                             int methodLength, const char* requestUri, int requestUriLength,
                             const char* entityHash, const DigestClientValues& client, char* responseOut) {
  if (!method || methodLength <= 0 || requestUriLength < 0) return 0;
  char ha2[kDigestHexLength + 1];
  if (client.qop == kQopAuthInt) {
    if (!entityHash) return 0;
    const char* parts[5] = {method, ":", requestUri, ":", entityHash};
    int lengths[5] = {methodLength, 1, requestUriLength, 1, kDigestHexLength};
    if (!Md5Hex(parts, lengths, 5, ha2)) return 0;
  } else {
    const char* parts[3] = {method, ":", requestUri};
    int lengths[3] = {methodLength, 1, requestUriLength};
    if (!Md5Hex(parts, lengths, 3, ha2)) return 0;
  }
  if (!Has(challenge, kDigestNonce)) return 0;
  if (client.qop == kQopNone) {
    const char* parts[5] = {ha1, ":", challenge.nonce.text, ":", ha2};
    int lengths[5] = {kDigestHexLength, 1, challenge.nonce.length, 1, kDigestHexLength};
    return Md5Hex(parts, lengths, 5, responseOut);
  }
  // Both fields stay empty until PrepareDigestClient fills them, so a struct that skipped that
  // step yields 0 and not a hash over blanks.
  if (client.cnonceLength <= 0 || client.nc[0] == 0) return 0;
  const char* qop = client.qop == kQopAuthInt ? "auth-int" : "auth";
  const char* parts[11] = {ha1, ":", challenge.nonce.text, ":", client.nc, ":", client.cnonce, ":", qop, ":", ha2};
  int lengths[11] = {kDigestHexLength, 1, challenge.nonce.length, 1, 8, 1, client.cnonceLength, 1,
                     static_cast<int>(std::strlen(qop)), 1, kDigestHexLength};
  return Md5Hex(parts, lengths, 11, responseOut);
}

// The method must be a single bit: a combination such as kInvite | kAck passes the mask, but then
// finds no name and returns 0.
int ComputeResponse(const char* ha1, const DigestFields& challenge, int method, const char* requestUri,
                    int requestUriLength, const char* entityHash, const DigestClientValues& client,
                    char* responseOut) {
  if (!(method & kMethodsWithDigest)) return 0;
  int length = 0;
  const char* name = RequestMethodName(method, &length);
  if (!name) return 0;
  return ComputeResponseForMethod(ha1, challenge, name, length, requestUri, requestUriLength, entityHash,
                                  client, responseOut);
}

void SetCnonceSource(CnonceSource source) { g_cnonceSource = source; }

}  // namespace zolu
