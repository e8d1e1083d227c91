/*
 * Checks digest authentication by building a challenge in memory, running it through the digest
 * functions and comparing the hashes with known hex strings. The full path is PrepareDigestClient
 * for the client's qop, nonce count and cnonce, then ComputeHa1, then ComputeResponse or
 * ComputeResponseForMethod, which take the HA1 text made before. Some tests fill the client values
 * by hand through FirstUse instead, to pin them to known inputs. The cnonce source is shared
 * state, so tests that replace it rely on the fixture to clear it.
 */
#include "sip/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zolu {
namespace {

// The token borrows the caller's text instead of copying it, so the text must outlive the token;
// the string literals passed here do. The length leaves out the terminator.
SipToken Token(const char* text) {
  SipToken t{};
  t.text = text;
  t.length = static_cast<int>(std::strlen(text));
  return t;
}

// Builds the parsed form of a challenge without going through the parser. A setter that isn't
// called leaves its presence bit clear, which is how a test says that a parameter is missing from
// the challenge.
struct Challenge {
  DigestFields fields{};
  Challenge& Realm(const char* v) { return Set(fields.realm, kDigestRealm, v); }
  Challenge& Nonce(const char* v) { return Set(fields.nonce, kDigestNonce, v); }
  Challenge& Qop(const char* v) { return Set(fields.qop, kDigestQop, v); }
  Challenge& Algorithm(const char* v) { return Set(fields.algorithm, kDigestAlgorithm, v); }
  Challenge& Set(SipToken& field, int bit, const char* v) {
    field = Token(v);
    fields.present |= bit;
    return *this;
  }
};

const char* g_fixedCnonce = "0a4f113b";
int FixedCnonce(char* out, int capacity) {
  int n = static_cast<int>(std::strlen(g_fixedCnonce));
  // The copy includes the terminator, so the 8 characters need a capacity of at least 9; with 8
  // the answer is -1 and nothing is written.
  if (n >= capacity) return -1;
  std::memcpy(out, g_fixedCnonce, static_cast<size_t>(n) + 1);
  return n;
}

class DigestTest : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a fixed cnonce can't leak into RandomCnonceIsHexAndChanges,
  // which sets no source of its own.
  void TearDown() override { SetCnonceSource(nullptr); }
};

bool IsLowerHex(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return text[length] == 0;
}

// The client's side of a qop answer: the first use of a nonce with the cnonce of RFC 2617's example.
DigestClientValues FirstUse(int qop) {
  DigestClientValues client{};
  client.qop = qop;
  std::strcpy(client.nc, "00000001");
  std::strcpy(client.cnonce, "0a4f113b");
  client.cnonceLength = 8;
  return client;
}

// RFC 2617 section 3.5: qop=auth with the client's cnonce and the first use of the nonce.
TEST_F(DigestTest, Rfc2617ExampleReproduces) {
  Challenge c;
  c.Realm("testrealm@host.com").Nonce("dcd98b7102dd2f0e8b11d0f600bfb0c093").Qop("auth,auth-int");
  DigestClientValues client = FirstUse(kQopAuth);
  char ha1[33], response[33];
  ASSERT_EQ(ComputeHa1("Mufasa", "Circle Of Life", c.fields, client, ha1), 1);
  const char* uri = "/dir/index.html";
  ASSERT_EQ(ComputeResponseForMethod(ha1, c.fields, "GET", 3, uri, 15, nullptr, client, response), 1);
  EXPECT_STREQ(response, "6629fae49393a05397450978507c4ef1");
}

// The inputs of the RFC 2069 example (a challenge without qop); the expected
// values were computed with Python's hashlib.
TEST_F(DigestTest, NoQopVectorsReproduce) {
  // A null methodName sends the case through ComputeResponse with the method code; otherwise the
  // name goes to ComputeResponseForMethod. A null ha1 skips the check of the first hash.
  struct Case {
    const char* user;
    const char* password;
    const char* realm;
    const char* nonce;
    int method;
    const char* methodName;
    const char* uri;
    const char* ha1;
    const char* response;
  } cases[] = {
      {"Mufasa", "CircleOfLife", "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", 0, "GET",
       "/dir/index.html", nullptr, "1949323746fe6a43ef61f9606e7febea"},
      {"alice", "s3cret", "zolu.test", "4f1a9c2e", kRegister, nullptr, "sip:zolu.test",
       "fc3493251700a64282ba7d4d2c1ee0b3", "f05525995a3dbd196b1955160e134789"},
  };
  for (const Case& k : cases) {
    Challenge c;
    c.Realm(k.realm).Nonce(k.nonce);
    DigestClientValues client{};
    ASSERT_EQ(PrepareDigestClient(c.fields, &client), 0);
    EXPECT_EQ(client.qop, kQopNone);
    EXPECT_EQ(client.cnonceLength, 0);
    char ha1[33], response[33];
    ASSERT_EQ(ComputeHa1(k.user, k.password, c.fields, client, ha1), 1);
    if (k.ha1) {
      EXPECT_STREQ(ha1, k.ha1);
    }
    int uriLength = static_cast<int>(std::strlen(k.uri));
    int ok = k.methodName ? ComputeResponseForMethod(ha1, c.fields, k.methodName, 3, k.uri, uriLength, nullptr,
                                                     client, response)
                          : ComputeResponse(ha1, c.fields, k.method, k.uri, uriLength, nullptr, client, response);
    ASSERT_EQ(ok, 1);
    EXPECT_STREQ(response, k.response) << k.user;
  }
}

TEST_F(DigestTest, HexIsLowerCase) {
  unsigned char bytes[16];
  // Gives 0xF0 - 6 * i, from 0xF0 down to 0x96, so the output has many letter digits and
  // upper-case hex would be noticed.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(0xF0 + i - 7 * i);
  char out[33];
  HexDigest(bytes, out);
  EXPECT_TRUE(IsLowerHex(out, 32)) << out;
  const char* parts[1] = {""};
  int lengths[1] = {0};
  ASSERT_EQ(Md5Hex(parts, lengths, 1, out), 1);
  EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(DigestTest, QopChoice) {
  // auth wins over auth-int in either order, case doesn't matter, and an offer with nothing known
  // gives -1. Without a qop parameter the answer is kQopNone, which is not an error.
  struct Case {
    const char* offer;
    int qop;
  } cases[] = {
      {"auth", kQopAuth},         {"auth-int", kQopAuthInt}, {"auth,auth-int", kQopAuth},
      {"auth-int, auth", kQopAuth}, {"AUTH", kQopAuth},        {"token", -1},
      {"auth-conf", -1},
  };
  for (const Case& k : cases) {
    Challenge c;
    c.Realm("r").Nonce("n").Qop(k.offer);
    EXPECT_EQ(ChooseQop(c.fields), k.qop) << k.offer;
  }
  Challenge none;
  none.Realm("r").Nonce("n");
  EXPECT_EQ(ChooseQop(none.fields), kQopNone);
}

// The client picks the cnonce and counts the uses of each nonce; the challenge
// never brings them.
TEST_F(DigestTest, ClientValuesForQop) {
  SetCnonceSource(FixedCnonce);
  Challenge first, second;
  first.Realm("r").Nonce("nonce-A").Qop("auth");
  second.Realm("r").Nonce("nonce-B").Qop("auth");
  DigestClientValues v{};
  ASSERT_EQ(PrepareDigestClient(first.fields, &v), 0);
  EXPECT_STREQ(v.cnonce, "0a4f113b");
  ASSERT_EQ(PrepareDigestClient(second.fields, &v), 0);
  EXPECT_STREQ(v.nc, "00000001");
  ASSERT_EQ(PrepareDigestClient(second.fields, &v), 0);
  EXPECT_STREQ(v.nc, "00000002");
  // The counter went 1, 2 for nonce-B; going back to nonce-A starts at 1 again, so a count doesn't
  // survive a change of nonce.
  ASSERT_EQ(PrepareDigestClient(first.fields, &v), 0);
  EXPECT_STREQ(v.nc, "00000001");
}

TEST_F(DigestTest, RandomCnonceIsHexAndChanges) {
  Challenge c;
  c.Realm("r").Nonce("nonce-random").Qop("auth");
  DigestClientValues a{}, b{};
  ASSERT_EQ(PrepareDigestClient(c.fields, &a), 0);
  ASSERT_EQ(PrepareDigestClient(c.fields, &b), 0);
  ASSERT_EQ(a.cnonceLength, 16);
  EXPECT_TRUE(IsLowerHex(a.cnonce, 16)) << a.cnonce;
  EXPECT_STRNE(a.cnonce, b.cnonce);
}

TEST_F(DigestTest, AuthIntHashesTheBody) {
  Challenge c;
  c.Realm("zolu.test").Nonce("abc").Qop("auth-int");
  DigestClientValues client = FirstUse(kQopAuthInt);
  char ha1[33], response[33];
  ASSERT_EQ(ComputeHa1("alice", "s3cret", c.fields, client, ha1), 1);
  // hashlib: md5(ha1:abc:00000001:0a4f113b:auth-int:md5("INVITE:sip:bob@zolu.test:" + md5("")))
  EXPECT_EQ(ComputeResponse(ha1, c.fields, kInvite, "sip:bob@zolu.test", 17, nullptr, client, response), 0);
  // The hash given is that of an empty body. Without a body hash the call above returns 0, since
  // auth-int can't be computed.
  ASSERT_EQ(ComputeResponse(ha1, c.fields, kInvite, "sip:bob@zolu.test", 17, "d41d8cd98f00b204e9800998ecf8427e",
                            client, response),
            1);
  EXPECT_STREQ(response, "506ed36e226b0b95734e61a90d615102");
}

TEST_F(DigestTest, Md5SessUsesTheRawFirstHash) {
  SetCnonceSource(FixedCnonce);
  Challenge c;
  // The odd spelling checks that the algorithm name is matched without regard to case. No qop is
  // offered, yet a cnonce is needed, because the session hash mixes in nonce and cnonce.
  c.Realm("zolu.test").Nonce("abc").Algorithm("md5-SESS");
  DigestClientValues client{};
  ASSERT_EQ(PrepareDigestClient(c.fields, &client), 0);
  EXPECT_EQ(client.sessionKey, 1);
  EXPECT_STREQ(client.cnonce, "0a4f113b");
  char ha1[33];
  ASSERT_EQ(ComputeHa1("alice", "s3cret", c.fields, client, ha1), 1);
  // hashlib: md5(md5(b"alice:zolu.test:s3cret").digest() + b":abc:0a4f113b")
  EXPECT_STREQ(ha1, "eb8c693980c361efb8f8e5e364cb0d03");
}

TEST_F(DigestTest, UnanswerableChallenges) {
  char ha1[33], response[33];
  DigestClientValues client{};
  Challenge noRealm;
  noRealm.Nonce("n");
  EXPECT_EQ(ComputeHa1("u", "p", noRealm.fields, client, ha1), 0);

  Challenge noNonce;
  noNonce.Realm("r");
  // HA1 needs the realm but no nonce, so this succeeds, and the result serves the calls for ok
  // below, whose realm is r too.
  ASSERT_EQ(ComputeHa1("u", "p", noNonce.fields, client, ha1), 1);
  EXPECT_EQ(ComputeResponse(ha1, noNonce.fields, kRegister, "sip:r", 5, nullptr, client, response), 0);

  Challenge ok;
  ok.Realm("r").Nonce("n");
  // kUpdate is refused where kRegister succeeds with the same arguments, so the method alone
  // decides.
  EXPECT_EQ(ComputeResponse(ha1, ok.fields, kUpdate, "sip:r", 5, nullptr, client, response), 0);
  EXPECT_EQ(ComputeResponse(ha1, ok.fields, kRegister, "sip:r", 5, nullptr, client, response), 1);

  Challenge otherAlgorithm;
  otherAlgorithm.Realm("r").Nonce("n").Algorithm("SHA-256");
  EXPECT_EQ(PrepareDigestClient(otherAlgorithm.fields, &client), -1);

  Challenge unknownQop;
  unknownQop.Realm("r").Nonce("n").Qop("auth-conf");
  EXPECT_EQ(PrepareDigestClient(unknownQop.fields, &client), -1);

  Challenge qopNoNonce;
  qopNoNonce.Realm("r").Qop("auth");
  EXPECT_EQ(PrepareDigestClient(qopNoNonce.fields, &client), -1);
}

}  // namespace
}  // namespace zolu
