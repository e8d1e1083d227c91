// One console command line.
#pragma once
#include <string>

#include "console/console_notifier.h"

namespace zolu {

constexpr int kConsoleQuit = 1;

// 0 after a command (errors are printed as "error ..." lines), kConsoleQuit for quit.
int RunConsoleCommand(const std::string& line, ConsoleNotifier& out);

// The call a command without a slot means: the selected one, else the last.
struct CallSession;
CallSession* CurrentCall();

// The answer to "status".
std::string StatusLine();

// The answer to "playout": what the call's playout did (figures in milliseconds).
std::string PlayoutLine(const CallSession& session);

}  // namespace zolu
