// Protection of a small secret (the account password) for the current user: AES-256-GCM
// under a random per-user key kept in a file only the user can read. This stands in for
// the per-user data-protection service of a desktop system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zolu {

constexpr int kSecretKeyBytes = 32;
constexpr int kSecretNonceBytes = 12;
constexpr int kSecretTagBytes = 16;
constexpr int kSecretOverhead = kSecretNonceBytes + kSecretTagBytes;

// The key file: SetSecretKeyPath's path when set, else $ZOLU_SECRET_KEY_FILE, else
// "secret.key" in the user's config folder ($XDG_CONFIG_HOME/zolu-phone/ or
// ~/.config/zolu-phone/).
std::string SecretKeyPath();
// Tests point the key elsewhere; nullptr restores the default.
void SetSecretKeyPath(const char* path);

// Writes nonce + ciphertext + tag to `out`. `context` is authenticated but not stored.
// Returns the blob length, or -1 (no key, buffer too small, crypto failure). The key
// file is created (mode 0600, never replacing an existing file) on first use.
int ProtectSecret(const void* plain, size_t length, const void* context, size_t contextLength, uint8_t* out,
                  size_t outSize);
// Returns the plain length, or -1 when the blob was not made with this user's key and
// context, or was changed.
int UnprotectSecret(const uint8_t* blob, size_t length, const void* context, size_t contextLength, void* out,
                    size_t outSize);

}  // namespace zolu
