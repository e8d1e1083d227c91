// The command line of zolu-phone.
#pragma once
#include <string>

namespace zolu {

struct Options {
  bool console = false;
  bool toolkitDemo = false;
  bool yes = false;
  bool hidden = false;         // /cmd:hide
  std::string dialText;        // /cmd:TEXT
  std::string dataDir;
  std::string localAddress;
  std::string registrar;
  std::string stunServer;
  std::string domain;
  std::string webHost;
  std::string audio;           // sdl | virtual | none
  std::string captureWav;
  std::string playbackWav;
};

// Parses argv; returns 0, or -1 with a message in error.
int ParseOptions(int argc, char** argv, Options& options, std::string& error);
const char* UsageText();

}  // namespace zolu
