// Opening links with the desktop's handler. Only http, https and sip links are opened; the
// URL reaches xdg-open as one argument (fork and exec, never through a shell).
#pragma once

namespace zolu {

// 0 when the opener was started, -1 for a refused or empty URL (other schemes, control
// characters), -2 when the opener could not be started.
int OpenUrl(const char* url, int length);
// The scheme check alone: 1 when OpenUrl would accept the URL.
int IsOpenableUrl(const char* url, int length);

// The program run instead of "xdg-open" (tests); null restores it.
void SetUrlOpenerProgram(const char* program);

}  // namespace zolu
