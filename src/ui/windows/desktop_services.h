// The desktop services of platform/shell plugged into the windowed shell: the tray icon,
// run at log-in, one phone per user, suspend and resume, the session's end.
#pragma once
#include <string>

namespace zolu {

// Fills shellHooks; call before RunWindowedPhone. linkText (may be empty) is the dial text
// of the sip: or tel: link the phone was opened for: it goes into the number box, of this
// phone or of the one already running.
void InstallDesktopServices(const std::string& linkText);

}  // namespace zolu
