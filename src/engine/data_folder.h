// The data folder: config.xml, phonebook.xml, img/ and received files.
#pragma once
#include <string>

namespace zolu {

// Picks the folder: an explicit one (--data-dir) wins; else the executable's folder
// when it already holds config.xml or is writable (a portable install); else the
// user's config folder. Returns the folder with a trailing "/".
std::string ChooseDataFolder(const std::string& explicitDir);
void SetDataFolder(const std::string& dir);
const std::string& DataFolder();
// DataFolder() + name.
std::string DataPath(const char* name);

}  // namespace zolu
