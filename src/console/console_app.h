// zolu-phone --console: the engine with the terminal as its user interface.
#pragma once

namespace zolu {

struct ConsoleSettings {
  bool answerYes = false;  // --yes: Ok/Cancel questions are answered Ok
};

// Starts the engine, reads commands from standard input until quit, end of
// input, SIGINT or SIGTERM, then stops the engine in order. Returns the exit code.
int RunConsole(const ConsoleSettings& settings);

}  // namespace zolu
