// Digest access authentication (RFC 2617) over MD5 for the 401 and 407
// challenges of registrars and proxies.
#pragma once

#include "engine/sip_message.h"

namespace zolu {

constexpr int kDigestHexLength = 32;

// The protection the answer uses.
enum DigestQop : int { kQopNone = 0, kQopAuth = 1, kQopAuthInt = 2 };

// What the client itself contributes to an answer: RFC 2617 has the client pick
// the cnonce and count the nonce uses, so a challenge never carries them.
struct DigestClientValues {
  int qop;           // DigestQop
  int sessionKey;    // 1 for algorithm MD5-sess
  char nc[9];        // 8 hex digits, only with qop
  char cnonce[33];   // with qop or MD5-sess, else empty
  int cnonceLength;
};

// 16 bytes -> 32 lower-case hexadecimal characters and a NUL.
void HexDigest(const unsigned char* md5, char* out);

// Hex MD5 of the concatenation of count parts. Returns 1, or 0 when the digest
// could not be computed.
int Md5Hex(const char* const* parts, const int* lengths, int count, char* out);

// The qop the answer uses: auth when offered (also among several values),
// auth-int when only that is offered, none without qop; -1 when the challenge
// offers only values this phone does not know.
int ChooseQop(const DigestFields& challenge);

// Chooses the qop, draws a cnonce when one is needed and counts the nonce use.
// Returns 0, or -1 when the challenge cannot be answered.
int PrepareDigestClient(const DigestFields& challenge, DigestClientValues* client);

// HA1 of username ":" realm ":" password (and nonce and cnonce for MD5-sess) in hex.
// Returns 1 on success, 0 without realm, or for MD5-sess without nonce or cnonce.
int ComputeHa1(const char* username, const char* password, const DigestFields& challenge,
               const DigestClientValues& client, char* ha1Out);

// The 32-character response for a request of the given method bit. entityHash is
// the hex MD5 of the request body, used only with auth-int. Returns 1, or 0 for
// a method without a name, a challenge without nonce or a qop without cnonce.
int ComputeResponse(const char* ha1, const DigestFields& challenge, int method, const char* requestUri,
                    int requestUriLength, const char* entityHash, const DigestClientValues& client,
                    char* responseOut);
// The same with the method given by name.
int ComputeResponseForMethod(const char* ha1, const DigestFields& challenge, const char* method,
                             int methodLength, const char* requestUri, int requestUriLength,
                             const char* entityHash, const DigestClientValues& client, char* responseOut);

// Tests fix the cnonce with a source that writes it and returns its length;
// nullptr restores the random one.
using CnonceSource = int (*)(char* out, int capacity);
void SetCnonceSource(CnonceSource source);

}  // namespace zolu
