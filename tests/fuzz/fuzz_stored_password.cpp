// Any pwd value in config.xml and any key file: reading either password form
// stays inside the value and its buffers, a refused value leaves no password,
// and with a good key a protected password reads back as written.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/secret/secret.h"
#include "storage/stored_password.h"

namespace {

std::string KeyPath() {
  static std::string path = [] {
    char folder[] = "/tmp/zolu-fuzz-key-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    return std::string(folder) + "/secret.key";
  }();
  return path;
}

void WriteKey(const uint8_t* bytes, size_t n, int mode) {
  ::unlink(KeyPath().c_str());
  int fd = ::open(KeyPath().c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) std::abort();
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || (n && ::write(fd, bytes, n) != static_cast<ssize_t>(n)))
    std::abort();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolu;
  static const bool ready = [] {
    SetSecretKeyPath(KeyPath().c_str());
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 2048) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;
  // The key file: a proper one, or the first bytes of the input with a mode
  // that may be too open; or none (then the first use creates it).
  size_t keyBytes = 0;
  bool goodKey = false;
  if (flags & 1) {
    keyBytes = (flags & 2) ? (size < 32 ? size : 32) : (size < (flags >> 3) ? size : (flags >> 3));
    int mode = (flags & 4) ? 0644 : 0600;
    WriteKey(data, keyBytes, mode);
    goodKey = keyBytes == kSecretKeyBytes && mode == 0600;
  } else {
    ::unlink(KeyPath().c_str());
  }
  const char* value = reinterpret_cast<const char*>(data + keyBytes);
  size_t length = size - keyBytes;

  char password[kPasswordMax + 1];
  std::memset(password, 0x55, sizeof password);
  int n = DecodeStoredPassword(value, length, password);
  if (n < -1 || n > kPasswordMax) std::abort();
  if (n < 0 && password[0] != 0) std::abort();
  if (n >= 0 && std::strlen(password) != static_cast<size_t>(n)) std::abort();

  // What the settings window would store for the same text, read back.
  if (goodKey || !(flags & 1)) {
    char plain[kPasswordMax + 1];
    size_t p = 0;
    for (size_t i = 0; i < length && p < static_cast<size_t>(kPasswordMax); ++i)
      if (value[i]) plain[p++] = value[i];
    plain[p] = 0;
    char stored[kStoredPasswordMax];
    int written = EncodeStoredPassword(plain, stored, sizeof stored);
    if (written < 0) std::abort();
    char back[kPasswordMax + 1];
    if (DecodeStoredPassword(stored, static_cast<size_t>(written), back) != static_cast<int>(p)) std::abort();
    if (std::strcmp(back, plain) != 0) std::abort();
  }
  return 0;
}
