// The command line of zolu-phone.
#pragma once
#include <optional>
#include <string>

namespace zolu {

struct Options {
  bool console = false;
  bool toolkitDemo = false;
  bool headless = false;      // --headless: windows in memory only (gallery)
  bool yes = false;
  std::string commandLine;     // the /cmd: switches in order, separated by spaces
  std::string dataDir;
  std::string localAddress;
  std::optional<std::string> registrar;  // given, possibly empty
  std::optional<std::string> stunServer;  // given, possibly empty
  std::optional<std::string> domain;  // given, possibly empty
  std::optional<std::string> webHost;  // given, possibly empty
  std::string audio;           // sdl | virtual | none
  std::string captureWav;
  std::string playbackWav;
};

// Parses argv; returns 0, or -1 with a message in error.
int ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* UsageText();

}  // namespace zolu
