// The form in which config.xml keeps the account password.
//
// Written form (protected): lowercase hex of
//   0x5A, 0x01 (version), then the AES-256-GCM blob of platform/secret
//   (12-byte nonce, ciphertext, 16-byte tag).
// Older form (read only, not encrypted): lowercase hex, four digits per character.
//   The first byte of character i is (c + offset(i)) mod 256 with
//     offset(i) = 3*i*i + 7*i + 0x5A   for even i,
//     offset(i) = 5*i*i + 3*i + 0x11   for odd i;
//   the second byte is a filler, (c ^ (length * 0x1D) ^ first byte of the value) mod
//   256, which the reader ignores.
// Telling them apart: the older form's first byte is c + 0x5A with c a character
// (1..255), so it is never 0x5A; a value whose first byte is 0x5A is the protected form.
// Any other value needs a digit count that is a multiple of four.
#pragma once
#include <cstddef>

namespace zolu {

constexpr int kPasswordMax = 128;
constexpr unsigned char kProtectedMarker = 0x5A;
constexpr unsigned char kProtectedVersion = 0x01;
// Enough for the hex of the protected form of the longest password.
constexpr int kStoredPasswordMax = 2 * (2 + 12 + kPasswordMax + 16) + 1;

unsigned LegacyPasswordOffset(unsigned position);

// Writes the protected form (NUL-terminated) into `out`; an empty password gives an
// empty text. Returns the length, or -1 when the password cannot be protected (then
// `out` is empty: the password is never written in the clear).
int EncodeStoredPassword(const char* password, char* out, size_t outSize);
// Reads either form into `password` (kPasswordMax + 1 bytes). Returns the length, or -1
// with `password` empty when the value is readable in neither form.
int DecodeStoredPassword(const char* value, size_t length, char* password);

}  // namespace zolu
