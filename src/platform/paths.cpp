/*
 * Finds the program's own folder and the user's configuration folder, and creates or tests
 * directories. Folder results end in a slash, so a file name can be appended directly, except
 * UserConfigBase, which adds none.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace zolu {

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string ExecutableDir() {
  std::string p = ExecutablePath();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string UserConfigBase() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config";
}

std::string UserConfigDir() {
  std::string dir = UserConfigBase() + "/zolu-phone/";
  MakeDirs(dir);
  return dir;
}

bool IsWritableDir(const std::string& dir) { return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0; }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int MakeDirs(const std::string& dir) {
  if (dir.empty()) return -1;
  for (size_t i = 1; i <= dir.size(); ++i) {
    // Creates each parent in turn: "/a/b/" makes "/a", then "/a/b", then meets EEXIST on the full
    // string. Starting at 1 avoids an empty first part.
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    }
  }
  return 0;
}

}  // namespace zolu
