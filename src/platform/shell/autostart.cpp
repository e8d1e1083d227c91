#include "platform/shell/autostart.h"

#include <unistd.h>

#include <cstring>

#include "platform/file_replace.h"
#include "platform/paths.h"

namespace zolu {

std::string AutostartEntryPath() { return UserConfigBase() + "/autostart/ZoluPhone.desktop"; }

std::string DesktopExecValue(const char* executable, const char* arguments) {
  std::string path = executable ? executable : "";
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return {};
  // The launcher splits Exec like a shell would; a path with such characters is quoted,
  // and inside the quotes these four are escaped. The entry's string rules then double
  // every backslash, and % is the launcher's field code sign.
  bool quote = path.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : path) {
    if (c == '%') {
      out += "%%";
    } else if (c == '\\') {
      out += "\\\\\\\\";
    } else {
      if (quote && (c == '"' || c == '`' || c == '$')) out += "\\\\";
      out += c;
    }
  }
  if (quote) out += '"';
  if (arguments && *arguments) {
    out += ' ';
    out += arguments;
  }
  return out;
}

void UpdateAutostartEntry(bool enabled, const char* executable) {
  std::string path = AutostartEntryPath();
  if (!enabled) {
    ::unlink(path.c_str());
    return;
  }
  std::string exec = DesktopExecValue(executable, "/cmd:hide");
  if (exec.empty()) {
    ::unlink(path.c_str());
    return;
  }
  if (MakeDirs(UserConfigBase() + "/autostart") != 0) return;
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Zolu Phone\n"
      "Comment=Zolu SIP softphone\n"
      "Exec=" + exec + "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  ReplaceFileContents(path.c_str(), text.data(), text.size(), 0644);
}

}  // namespace zolu
