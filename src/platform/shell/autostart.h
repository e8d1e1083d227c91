// Run at log-in: the desktop's XDG autostart entry for the phone.
#pragma once
#include <string>

namespace zolu {

// $XDG_CONFIG_HOME/autostart/ZoluPhone.desktop (~/.config when XDG_CONFIG_HOME is unset).
std::string AutostartEntryPath();
// On: writes the entry (atomically) so the desktop starts `executable /cmd:hide` at log-in;
// off: deletes it. Failures are silent: the phone runs the same either way.
void UpdateAutostartEntry(bool enabled, const char* executable);
// The Exec value that starts `executable` followed by `arguments` (already quoted as needed),
// escaped for a desktop entry; empty when the path cannot be written there (line breaks).
std::string DesktopExecValue(const char* executable, const char* arguments);

}  // namespace zolu
