#include "platform/shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zolu {
namespace {

constexpr int kMaxCommand = 4096;
constexpr int kReplyWaitMs = 1000;

bool MakeAddress(const std::string& path, sockaddr_un* a) {
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size());
  return true;
}

// Waits until fd is readable; false on time-out or error.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  while ((rc = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return rc > 0;
}

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// 0: the running phone took the text; -1: nobody listens there.
int HandOver(const sockaddr_un& a, const std::string& commandLine) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  WriteAll(fd, commandLine.data(), commandLine.size());
  shutdown(fd, SHUT_WR);
  // The answer only tells that the text arrived; a running phone that is slow to answer is
  // still the running phone, so the result is the same without it.
  if (WaitReadable(fd, kReplyWaitMs)) {
    char ok[4];
    ssize_t ignored = recv(fd, ok, sizeof ok, 0);
    (void)ignored;
  }
  close(fd);
  return 0;
}

}  // namespace

std::string SingleInstanceSocketPath(const std::string& dataFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return dataFolder + "zolu-phone.sock";
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : dataFolder) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "/zolu-phone-%016llx.sock", static_cast<unsigned long long>(h));
  return std::string(runtime) + name;
}

int SingleInstance::Claim(const std::string& path, const std::string& commandLine, CommandHandler onCommand) {
  Release();
  sockaddr_un a;
  if (!MakeAddress(path, &a)) return -1;
  // Two phones started at the same moment must not both find the socket stale.
  std::string lockPath = path + ".lock";
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return -1;
  while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  int result = -1;
  if (HandOver(a, commandLine) == 0) {
    result = 0;
  } else {
    unlink(path.c_str());  // nobody answered: left by a run that was killed
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 8) == 0) {
      listenFd = fd;
      socketPath = path;
      result = 1;
    } else if (fd >= 0) {
      close(fd);
    }
  }
  close(lockFd);
  if (result != 1) return result;
  wakeFd = eventfd(0, EFD_CLOEXEC);
  handler = std::move(onCommand);
  listener = std::thread([this] { Listen(); });
  return 1;
}

void SingleInstance::Release() {
  if (listener.joinable()) {
    uint64_t one = 1;
    ssize_t ignored = write(wakeFd, &one, sizeof one);
    (void)ignored;
    listener.join();
  }
  if (listenFd >= 0) {
    close(listenFd);
    listenFd = -1;
    unlink(socketPath.c_str());
  }
  if (wakeFd >= 0) {
    close(wakeFd);
    wakeFd = -1;
  }
  socketPath.clear();
}

void SingleInstance::Listen() {
  for (;;) {
    pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only this user's own starts may hand over a command line.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      close(fd);
      continue;
    }
    std::string text;
    char buf[512];
    while (static_cast<int>(text.size()) < kMaxCommand && WaitReadable(fd, kReplyWaitMs)) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    if (static_cast<int>(text.size()) > kMaxCommand) text.resize(kMaxCommand);
    if (handler) handler(text);
    WriteAll(fd, "ok\n", 3);
    close(fd);
  }
}

}  // namespace zolu
