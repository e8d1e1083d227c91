/*
 * Runs the phone with the terminal as its user interface, commands coming from standard input and
 * event lines going to standard output. RunConsole installs the notifier before it starts the
 * engine, so that the first notices already reach the terminal, then passes each line from
 * ReadLine to RunConsoleCommand until quit, end of input or a signal. The engine is stopped before
 * the handset and the sound output are closed.
 */
#include "console/console_app.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "conductor/engine_control.h"
#include "console/console_commands.h"
#include "console/console_notifier.h"
#include "console/conversations.h"
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/handset/handset.h"
#include "media/sound_devices.h"
#include "storage/config_file.h"
#include "storage/xml_reader.h"

namespace zolu {

namespace {

int g_signalPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions such as write, so it just puts a byte in the
// pipe that ReadLine polls.
void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Waits for a line of input; false at end of input or on a signal.
bool ReadLine(std::string& buffer, std::string& line) {
  for (;;) {
    // One read can bring several lines, so the buffer is emptied of whole lines before polling
    // again.
    size_t nl = buffer.find('\n');
    if (nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    // If the pipe could not be made, its descriptor is still -1, which poll ignores.
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      // A handler interrupts poll; the next round then finds its byte in the pipe and returns
      // false.
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents) return false;
    if (fds[0].revents) {
      char chunk[4096];
      ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) {
        // A last line without a line break still counts as a command; the next call reports the
        // end of input.
        if (!buffer.empty()) {
          line = buffer;
          buffer.clear();
          return true;
        }
        return false;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
}

}  // namespace

ConsoleNotifier* g_out = nullptr;
void PrintLine(const std::string& line) { g_out->Line(line); }

int RunConsole(const ConsoleSettings& settings) {
  // Static, because the notifier stays installed after this function returns.
  static ConsoleNotifier notifier(stdout, settings.answerYes);
  g_out = &notifier;
  SetNotifier(&notifier);
  SetXmlReportStream(stderr);  // standard output carries the event lines
  ConsoleConversations::Instance().SetPrinter(PrintLine);

  if (::pipe(g_signalPipe) == 0) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
  }
  // Writing to a closed pipe then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  StartEngine();
  // As the windowed shell does once the engine has started.
  EnumerateSoundDevices();
  OpenSoundOutput(nullptr, true);
  bool handset = OpenHandset() == 0;
  ApplyShellConfigRules();
  notifier.Line("ready sip=" + std::to_string(engine.sipPort) + " ip=" +
                std::string(engine.localIpText.text ? engine.localIpText.text : "0.0.0.0"));
  if (handset) notifier.Line("handset present");

  std::string buffer, line;
  while (ReadLine(buffer, line)) {
    if (RunConsoleCommand(line, notifier) == kConsoleQuit) break;
  }
  StopEngine();
  CloseHandset();
  OpenSoundOutput(nullptr, false);
  notifier.Line("stopped");
  return 0;
}

}  // namespace zolu
