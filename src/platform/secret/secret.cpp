/*
 * Encrypts and decrypts small buffers with AES-256-GCM under a key that lives in a per-user file.
 * ProtectSecret and UnprotectSecret fetch the key through LoadKey on each call and wipe their copy
 * after the cipher work; only ProtectSecret lets LoadKey create a missing file. The blob is nonce,
 * ciphertext, tag with no length field, so the plain length follows from the blob's. A mutex
 * guards the path override, the only state kept here between calls.
 */
#include "platform/secret/secret.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/paths.h"

namespace zolu {

namespace {

std::mutex keyPathLock;
std::string keyPathOverride;

// Loops over short reads and returns the bytes obtained; a count below size means end of file or
// an error.
int ReadAll(int fd, uint8_t* buf, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, buf + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int>(got);
}

// An existing key is used only when it is a regular file of the right size that
// belongs to this user and that nobody else can read.
int ReadKey(const std::string& path, uint8_t* key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // 1 means there is no file yet, which LoadKey may answer by creating one; other failures, such
  // as a symbolic link refused by O_NOFOLLOW, give -1 and never lead to a new key.
  if (fd < 0) return errno == ENOENT ? 1 : -1;
  struct stat st {};
  int rc = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
      st.st_size == kSecretKeyBytes && ReadAll(fd, key, kSecretKeyBytes) == kSecretKeyBytes)
    rc = 0;
  ::close(fd);
  return rc;
}

int CreateKey(const std::string& path, uint8_t* key) {
  if (RAND_bytes(key, kSecretKeyBytes) != 1) return -1;
  // Exclusive create: never follow or replace whatever is already there.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno == EEXIST ? 1 : -1;
  // The key is synced to disk before success is reported, since a secret encrypted under a key
  // lost in a crash could not be recovered.
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, key, kSecretKeyBytes) == kSecretKeyBytes && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    return -1;
  }
  return 0;
}

int LoadKey(uint8_t* key, bool create) {
  std::string path = SecretKeyPath();
  if (path.empty()) return -1;
  int rc = ReadKey(path, key);
  if (rc <= 0 || !create) return rc == 0 ? 0 : -1;
  rc = CreateKey(path, key);
  if (rc == 1) rc = ReadKey(path, key);  // another process made it first
  return rc == 0 ? 0 : -1;
}

// Frees the cipher context on every return path; ctx may be null, which the callers test and the
// free function accepts.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string SecretKeyPath() {
  {
    std::lock_guard<std::mutex> guard(keyPathLock);
    if (!keyPathOverride.empty()) return keyPathOverride;
  }
  const char* env = std::getenv("ZOLU_SECRET_KEY_FILE");
  if (env && *env) return env;
  std::string dir = UserConfigDir();
  return dir.empty() ? std::string() : dir + "secret.key";
}

void SetSecretKeyPath(const char* path) {
  std::lock_guard<std::mutex> guard(keyPathLock);
  keyPathOverride = path ? path : "";
}

int ProtectSecret(const void* plain, size_t length, const void* context, size_t contextLength, uint8_t* out,
                  size_t outSize) {
  // The overhead is 12 + 16 = 28 bytes, so a 10-byte secret needs an outSize of at least 38.
  if (!out || (length && !plain) || length > 4096 || outSize < length + kSecretOverhead) return -1;
  uint8_t key[kSecretKeyBytes];
  if (LoadKey(key, true) < 0) return -1;
  CipherContext c;
  uint8_t* nonce = out;
  uint8_t* body = out + kSecretNonceBytes;
  int n = 0, tail = 0;
  // The nonce is drawn anew for each call because GCM loses its protection when a nonce repeats
  // under one key. The context goes in with a null output pointer, so it feeds the tag without
  // producing bytes, and it must precede the data.
  bool ok = c.ctx && RAND_bytes(nonce, kSecretNonceBytes) == 1 &&
            EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
            (contextLength == 0 || EVP_EncryptUpdate(c.ctx, nullptr, &n, static_cast<const uint8_t*>(context),
                                                     static_cast<int>(contextLength)) == 1) &&
            (length == 0 || EVP_EncryptUpdate(c.ctx, body, &n, static_cast<const uint8_t*>(plain),
                                              static_cast<int>(length)) == 1) &&
            EVP_EncryptFinal_ex(c.ctx, body + (length ? n : 0), &tail) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kSecretTagBytes, body + length) == 1;
  OPENSSL_cleanse(key, sizeof key);
  return ok ? static_cast<int>(length + kSecretOverhead) : -1;
}

int UnprotectSecret(const uint8_t* blob, size_t length, const void* context, size_t contextLength, void* out,
                    size_t outSize) {
  if (!blob || !out || length < static_cast<size_t>(kSecretOverhead) || length > 4096 + kSecretOverhead) return -1;
  // A 38-byte blob holds 10 plain bytes; the length check above keeps this subtraction from
  // wrapping.
  size_t plainLength = length - kSecretOverhead;
  if (outSize < plainLength) return -1;
  uint8_t key[kSecretKeyBytes];
  if (LoadKey(key, false) < 0) return -1;
  CipherContext c;
  const uint8_t* nonce = blob;
  const uint8_t* body = blob + kSecretNonceBytes;
  uint8_t tag[kSecretTagBytes];
  for (int i = 0; i < kSecretTagBytes; ++i) tag[i] = body[plainLength + i];
  auto* plain = static_cast<uint8_t*>(out);
  int n = 0, tail = 0;
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
            (contextLength == 0 || EVP_DecryptUpdate(c.ctx, nullptr, &n, static_cast<const uint8_t*>(context),
                                                     static_cast<int>(contextLength)) == 1) &&
            (plainLength == 0 ||
             EVP_DecryptUpdate(c.ctx, plain, &n, body, static_cast<int>(plainLength)) == 1) &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kSecretTagBytes, tag) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, plain + (plainLength ? n : 0), &tail) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) {
    // Decryption writes to out before the final call checks the tag, so unverified bytes are wiped
    // here.
    OPENSSL_cleanse(plain, plainLength);
    return -1;
  }
  return static_cast<int>(plainLength);
}

}  // namespace zolu
