/*
 * Wraps the POSIX calls that both ends of a transfer make on their file, with failures returned as
 * -1. The receiving end creates a file under a free name, reserves its size and writes chunks at
 * their offsets; the sending end opens read-only and reads the same way. Chunk reads and writes
 * pass an explicit offset and use no shared file position, so chunks may come in any order or
 * twice. The caller keeps the descriptor and the saved name between calls.
 */
#include "messaging/file_transfer_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messaging/file_transfer_name.h"

namespace zolu {
namespace {

// Enough for a pathological run of taken names; each try is one open().
constexpr int kNameTries = 1000;

int PathOf(const char* folder, const char* name, char* path, size_t capacity) {
  int n = std::snprintf(path, capacity, "%s%s", folder, name);
  return (n < 0 || static_cast<size_t>(n) >= capacity) ? -1 : n;
}

int FillWithZeros(int file, int64_t size) {
  // One zeroed block serves every write: 3000000 bytes go out as 1048576, 1048576 and 902848.
  size_t block = size < 1048576 ? static_cast<size_t>(size) : 1048576;
  void* zeros = std::calloc(block, 1);
  if (!zeros) {
    block = 8192;
    zeros = std::calloc(block, 1);
    if (!zeros) return -1;
  }
  int64_t done = 0;
  int result = 0;
  while (done < size) {
    size_t n = size - done < static_cast<int64_t>(block) ? static_cast<size_t>(size - done) : block;
    ssize_t w = ::pwrite(file, zeros, n, done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      result = -1;
      break;
    }
    done += w;
  }
  std::free(zeros);
  return result;
}

}  // namespace

int CreateReceivedFile(const char* folder, const char* offered, char* savedName) {
  char name[kTransferNameSize];
  char next[kTransferNameSize];
  char path[4096];
  if (SafeReceivedName(offered, name) < 0) return -1;
  for (int i = 0; i < kNameTries; ++i) {
    if (PathOf(folder, name, path, sizeof path) < 0) return -1;
    // An own name is skipped without touching the disk, so an offered config.xml is tried as
    // config[1].xml.
    if (!IsPhoneOwnName(name)) {
      // O_EXCL makes the test for a taken name and the creation one step. Only EEXIST moves on to
      // the next name.
      int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        std::memcpy(savedName, name, std::strlen(name) + 1);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    if (NextBracketName(name, next, sizeof next) < 0) return -1;
    std::memcpy(name, next, sizeof name);
  }
  return -1;
}

int PreallocateFile(int file, int64_t size) {
  if (size <= 0) return 0;
  // posix_fallocate returns the error number itself and leaves errno alone.
  int r = ::posix_fallocate(file, 0, size);
  if (r == 0) return 0;
  // Only a file system without reservation gets the zeros written out; no space
  // or an I/O error is a failure.
  if (r != EOPNOTSUPP && r != EINVAL) return -1;
  return FillWithZeros(file, size);
}

void RemoveReceivedFile(const char* folder, const char* savedName) {
  char path[4096];
  // An empty savedName means no file was created; the path would then be the folder itself.
  if (!savedName[0] || PathOf(folder, savedName, path, sizeof path) < 0) return;
  ::unlink(path);
}

int OpenFileForSending(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? -1 : fd;
}

int ReadChunk(int file, uint32_t offset, void* buffer, uint32_t length) {
  uint32_t done = 0;
  // A read may return fewer bytes than asked, so the loop goes on from done until the chunk is
  // whole.
  while (done < length) {
    ssize_t r = ::pread(file, static_cast<char*>(buffer) + done, length - done, static_cast<off_t>(offset) + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;  // the file shrank since it was offered
    done += static_cast<uint32_t>(r);
  }
  return static_cast<int>(done);
}

int WriteChunk(int file, uint32_t offset, const void* data, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t w = ::pwrite(file, static_cast<const char*>(data) + done, length - done, static_cast<off_t>(offset) + done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    done += static_cast<uint32_t>(w);
  }
  return static_cast<int>(done);
}

void CloseTransferFile(int file) {
  if (file >= 0) ::close(file);
}

}  // namespace zolu
