// Where the phone's files live.
#pragma once
#include <string>

namespace zolu {

// Folder of the running executable, with a trailing "/"; empty when unknown.
std::string ExecutableDir();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config (no trailing "/").
std::string UserConfigBase();
// Full path of the running executable; empty when unknown.
std::string ExecutablePath();
// $XDG_CONFIG_HOME/zolu-phone/ or ~/.config/zolu-phone/ (trailing "/"), created on demand.
std::string UserConfigDir();
bool IsWritableDir(const std::string& dir);
bool FileExists(const std::string& path);
// Creates a folder and its parents; 0 or -1.
int MakeDirs(const std::string& dir);

}  // namespace zolu
