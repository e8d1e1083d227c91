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
  bool help = false;           // --help, -h: print the usage and end with 0
  int scale = 0;               // --scale N: window pixels per skin pixel; 0 = from the desktop
  std::string commandLine;     // the /cmd: switches in order, separated by spaces
  std::string linkText;        // a sip: or tel: link the desktop opened the phone with, as dial text
  std::string dataDir;
  std::string localAddress;
  std::optional<std::string> registrar;  // given, possibly empty
  std::optional<std::string> stunServer;  // given, possibly empty
  std::optional<std::string> domain;  // given, possibly empty
  std::optional<std::string> webHost;  // given, possibly empty
  std::string audio;           // sdl | virtual | none
  std::string captureWav;
  std::string playbackWav;
  std::string playbackRate;
};

// Parses argv; returns 0, or -1 with a message in error.
int ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* UsageText();

}  // namespace zolu
