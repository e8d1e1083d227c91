/*
 * Reads argv once from left to right into an Options record, testing the plain switches first,
 * then /cmd: switches and links, and last a table of options that take a value. The choices for
 * --audio and --scale are judged after the loop, so when one is repeated only its last value
 * counts. The first bad argument ends the parse with -1 and a message, and the fields set before
 * it keep what they got.
 */
#include "app/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/shell/link_text.h"

namespace zolu {

const char* UsageText() {
  return "usage: zolu-phone [--help] [--console] [--yes] [--data-dir DIR] [--local-address A]\n"
         "                  [--registrar HOST[:PORT]] [--stun-server HOST] [--domain DOMAIN]\n"
         "                  [--web-host HOST[:PORT]] [--audio sdl|virtual|none]\n"
         "                  [--capture-wav FILE] [--playback-wav FILE] [--toolkit-demo [--headless]]\n"
         "                  [--scale N]\n"
         "                  [/cmd:hide | /cmd:TEXT]... [sip:ADDRESS | tel:NUMBER]\n";
}

int ParseOptions(int argc, char** argv, Options& o, std::string& error) {
  std::string registrar, stun, domain, web, scale;
  // An entry with a third member also fills an optional, which keeps "absent" apart from "given
  // empty": --domain= leaves o.domain holding an empty string, while no --domain leaves it without
  // a value.
  struct Valued {
    const char* name;
    std::string* target;
    std::optional<std::string>* given;
  } valued[] = {
      {"--data-dir", &o.dataDir, nullptr},      {"--local-address", &o.localAddress, nullptr},
      {"--registrar", &registrar, &o.registrar}, {"--stun-server", &stun, &o.stunServer},
      {"--domain", &domain, &o.domain},          {"--web-host", &web, &o.webHost},
      {"--audio", &o.audio, nullptr},            {"--capture-wav", &o.captureWav, nullptr},
      {"--playback-wav", &o.playbackWav, nullptr}, {"--playback-rate", &o.playbackRate, nullptr}, {"--scale", &scale, nullptr},
  };
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--console") == 0) { o.console = true; continue; }
    if (std::strcmp(a, "--yes") == 0) { o.yes = true; continue; }
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) { o.help = true; continue; }
    if (std::strcmp(a, "--toolkit-demo") == 0) { o.toolkitDemo = true; continue; }
    if (std::strcmp(a, "--headless") == 0) { o.headless = true; continue; }
    // The prefix stays in the joined text, so two switches end up as "/cmd:hide /cmd:TEXT" in the
    // order they were given.
    if ((a[0] == '/' || a[0] == '-') && std::strncmp(a + 1, "cmd:", 4) == 0) {
      if (!o.commandLine.empty()) o.commandLine += ' ';
      o.commandLine += a;
      continue;
    }
    if (strncasecmp(a, "sip:", 4) == 0 || strncasecmp(a, "sips:", 5) == 0 || strncasecmp(a, "tel:", 4) == 0) {
      o.linkText = LinkDialText(a);
      if (o.linkText.empty()) {
        error = std::string("not a link the phone can dial: ") + a;
        return -1;
      }
      continue;
    }
    bool known = false;
    for (const Valued& v : valued) {
      size_t n = std::strlen(v.name);
      if (std::strcmp(a, v.name) == 0) {
        // The next argument is taken as the value whatever it looks like: "--domain --yes" makes
        // "--yes" the domain.
        if (i + 1 >= argc) {
          error = std::string(v.name) + " needs a value";
          return -1;
        }
        *v.target = argv[++i];
        if (v.given) *v.given = *v.target;
        known = true;
        break;
      }
      // The '=' has to follow the name directly. For --scale=2, n is 7 and the value starts at
      // index 8; --scaled=2 has a 'd' at index 7 and ends up as an unknown option.
      if (std::strncmp(a, v.name, n) == 0 && a[n] == '=') {
        *v.target = a + n + 1;
        if (v.given) *v.given = *v.target;
        known = true;
        break;
      }
    }
    if (!known) {
      error = std::string("unknown option ") + a;
      return -1;
    }
  }
  if (!o.audio.empty() && o.audio != "sdl" && o.audio != "virtual" && o.audio != "none") {
    error = "--audio takes sdl, virtual or none";
    return -1;
  }
  if (!scale.empty()) {
    char* end = nullptr;
    long n = std::strtol(scale.c_str(), &end, 10);
    // strtol by itself skips leading blanks and takes a sign, so the first character must be a
    // digit to refuse "+2". The end pointer refuses "2x".
    if (*end != '\0' || n < 1 || n > 8 || !std::isdigit(static_cast<unsigned char>(scale[0]))) {
      error = "--scale takes a whole number from 1 to 8";
      return -1;
    }
    o.scale = static_cast<int>(n);
  }
  return 0;
}

}  // namespace zolu
