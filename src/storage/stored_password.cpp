/*
 * Turns the account password into hex text for storage and back. Encoding produces the protected
 * form only; decoding strips blanks, looks at the first byte and hands the value to one of two
 * decoders. DecodeLegacy may leave part of a password behind when it fails, so
 * DecodeStoredPassword empties the buffer afterwards. Decoding goes by the length it is given, so
 * the value needs no NUL at its end.
 */
#include "storage/stored_password.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

#include "platform/secret/secret.h"
#include "storage/xml_tree.h"

namespace zolu {

namespace {

const uint8_t kContext[] = {'z', 'o', 'l', 'u', ' ', 'p', 'w', 'd', kProtectedMarker, kProtectedVersion};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int HexByte(const char* p) {
  int hi = HexValue(p[0]), lo = HexValue(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

int DecodeProtected(const char* hex, size_t digits, char* password) {
  if (digits % 2 != 0) return -1;
  uint8_t bytes[kStoredPasswordMax / 2];
  size_t n = digits / 2;
  // Must come before the loop that fills `bytes`, which holds 158: (2 * 158 + 1) / 2, rounded
  // down. The lower bound keeps n - 2 from falling below the blob's fixed overhead.
  if (n > sizeof bytes || n < 2 + static_cast<size_t>(kSecretOverhead)) return -1;
  for (size_t i = 0; i < n; ++i) {
    int b = HexByte(hex + 2 * i);
    if (b < 0) return -1;
    bytes[i] = static_cast<uint8_t>(b);
  }
  if (bytes[1] != kProtectedVersion) return -1;
  char plain[kPasswordMax];
  int length = UnprotectSecret(bytes + 2, n - 2, kContext, sizeof kContext, plain, sizeof plain);
  // A NUL inside would make the C string shorter than the returned length. The sign is tested
  // first, as a negative length would turn into a huge size.
  if (length < 0 || std::memchr(plain, 0, static_cast<size_t>(length))) {
    OPENSSL_cleanse(plain, sizeof plain);
    return -1;
  }
  std::memcpy(password, plain, static_cast<size_t>(length));
  password[length] = 0;
  OPENSSL_cleanse(plain, sizeof plain);
  return length;
}

int DecodeLegacy(const char* hex, size_t digits, char* password) {
  if (digits % 4 != 0 || digits / 4 > static_cast<size_t>(kPasswordMax)) return -1;
  size_t count = digits / 4;
  for (size_t i = 0; i < count; ++i) {
    int b = HexByte(hex + 4 * i);
    if (b < 0 || HexByte(hex + 4 * i + 2) < 0) return -1;
    // The mask undoes the wrap of the stored sum: at position 0, 0xE2 + 0x5A is stored as 0x3C,
    // and 0x3C - 0x5A gives 0xE2 again.
    unsigned c = (static_cast<unsigned>(b) - LegacyPasswordOffset(static_cast<unsigned>(i))) & 0xFF;
    if (c == 0) return -1;
    password[i] = static_cast<char>(c);
  }
  password[count] = 0;
  return static_cast<int>(count);
}

}  // namespace

unsigned LegacyPasswordOffset(unsigned i) {
  return (i % 2 == 0 ? 3 * i * i + 7 * i + 0x5A : 5 * i * i + 3 * i + 0x11) & 0xFF;
}

int EncodeStoredPassword(const char* password, char* out, size_t outSize) {
  if (!out || outSize == 0) return -1;
  out[0] = 0;
  size_t length = password ? strnlen(password, kPasswordMax + 1) : 0;
  if (length == 0) return 0;
  if (length > static_cast<size_t>(kPasswordMax)) return -1;
  uint8_t blob[2 + kSecretOverhead + kPasswordMax];
  blob[0] = kProtectedMarker;
  blob[1] = kProtectedVersion;
  int n = ProtectSecret(password, length, kContext, sizeof kContext, blob + 2, sizeof blob - 2);
  // Two digits per byte plus the NUL: 3 characters make 31 + 2 bytes, so 67 are needed.
  if (n < 0 || outSize < static_cast<size_t>(2 * (n + 2) + 1)) return -1;
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < n + 2; ++i) {
    out[2 * i] = kDigits[blob[i] >> 4];
    out[2 * i + 1] = kDigits[blob[i] & 15];
  }
  out[2 * (n + 2)] = 0;
  return 2 * (n + 2);
}

int DecodeStoredPassword(const char* value, size_t length, char* password) {
  password[0] = 0;
  if (!value) return -1;
  while (length > 0 && IsXmlBlank(value[0])) ++value, --length;
  while (length > 0 && IsXmlBlank(value[length - 1])) --length;
  if (length == 0) return 0;
  // The length test keeps HexByte from reading past a one-digit value; DecodeLegacy then refuses
  // it, as 1 is no multiple of four.
  int rc = length >= 2 && HexByte(value) == kProtectedMarker ? DecodeProtected(value, length, password)
                                                             : DecodeLegacy(value, length, password);
  if (rc < 0) password[0] = 0;
  return rc;
}

}  // namespace zolu
