/*
 * Keeps one process-wide folder path that ends in a slash unless it is empty, so that DataPath can
 * join names by plain concatenation.
 */
#include "engine/data_folder.h"

#include "platform/paths.h"

namespace zolu {
namespace {
std::string g_folder;

std::string WithSlash(std::string d) {
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}
}  // namespace

std::string ChooseDataFolder(const std::string& explicitDir) {
  if (!explicitDir.empty()) {
    std::string d = WithSlash(explicitDir);
    MakeDirs(d);
    return d;
  }
  std::string exe = ExecutableDir();
  // An existing config.xml is enough by itself, so a folder that holds one is used even when it is
  // read-only.
  if (!exe.empty() && (FileExists(exe + "config.xml") || IsWritableDir(exe))) return exe;
  return UserConfigDir();
}

void SetDataFolder(const std::string& dir) { g_folder = WithSlash(dir); }

const std::string& DataFolder() { return g_folder; }

std::string DataPath(const char* name) { return g_folder + name; }

}  // namespace zolu
