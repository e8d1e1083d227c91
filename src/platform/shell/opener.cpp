#include "platform/shell/opener.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace zolu {
namespace {

std::atomic<const char*> g_program{nullptr};

bool StartsWithNoCase(const char* s, int n, const char* prefix) {
  int k = static_cast<int>(std::strlen(prefix));
  if (n < k) return false;
  for (int i = 0; i < k; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

int IsOpenableUrl(const char* url, int length) {
  if (!url) return 0;
  if (length < 0) length = static_cast<int>(std::strlen(url));
  if (length == 0) return 0;
  for (int i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    // Control characters and spaces never belong in a link; a NUL would cut the argument.
    if (c <= 0x20 || c == 0x7F) return 0;
  }
  bool web = StartsWithNoCase(url, length, "http://") || StartsWithNoCase(url, length, "https://");
  bool sip = StartsWithNoCase(url, length, "sip:");
  if (web) {
    int skip = StartsWithNoCase(url, length, "https://") ? 8 : 7;
    return length > skip ? 1 : 0;  // needs a host
  }
  return sip && length > 4 ? 1 : 0;
}

void SetUrlOpenerProgram(const char* program) { g_program.store(program); }

int OpenUrl(const char* url, int length) {
  if (!url) return -1;
  if (length < 0) length = static_cast<int>(std::strlen(url));
  if (!IsOpenableUrl(url, length)) return -1;
  std::string arg(url, static_cast<size_t>(length));
  const char* program = g_program.load();
  if (!program) program = "xdg-open";

  // Double fork: the opener is reparented to init and reaped there, so no zombie is left
  // behind and the caller never waits for the browser. A close-on-exec pipe tells whether
  // the exec itself worked: it closes empty on success and carries errno otherwise.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -2;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -2;
  }
  if (child == 0) {
    close(report[0]);
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    setsid();
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      if (devnull > 2) close(devnull);
    }
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(arg.c_str()), nullptr};
    execvp(program, argv);
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n != 0) return -2;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -2;
}

}  // namespace zolu
