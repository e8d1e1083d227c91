#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/options.h"
#include "console/console_app.h"
#include "engine/data_folder.h"
#include "platform/audio/audio_device.h"
#include "platform/net/resolver.h"
#include "storage/app_config.h"
#include "storage/config_file.h"
#include "storage/host_defaults.h"
#include "platform/gui/gui.h"
#include "ui/toolkit/gallery.h"
#include "ui/windows/desktop_services.h"
#include "ui/windows/window_hookup.h"
#include "ui/windows/shell.h"

namespace {

// Descriptors 0-2 stay taken, so a socket is never one of them.
void KeepStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd)
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);
}

// A host given on the command line replaces the built-in one; given empty, it
// switches that service off (no STUN test, for example).
void SetHost(char* field, const std::optional<std::string>& value, const char* fallback) {
  std::snprintf(field, zolu::kTextSetting, "%s", value ? value->c_str() : fallback);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zolu;
  KeepStandardDescriptors();
  Options options;
  std::string error;
  if (ParseOptions(argc, argv, options, error) < 0) {
    std::fprintf(stderr, "zolu-phone: %s\n%s", error.c_str(), UsageText());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (options.toolkitDemo) return RunToolkitGallery(options.headless) == 0 ? 0 : 1;
  if (!options.localAddress.empty()) {
    in_addr a{};
    if (inet_pton(AF_INET, options.localAddress.c_str(), &a) != 1) {
      std::fprintf(stderr, "zolu-phone: --local-address needs a dotted IPv4 address\n");
      return 2;
    }
    SetFixedLocalAddress(a.s_addr);
  }
  SetDataFolder(ChooseDataFolder(options.dataDir));
  // The sound backend is fixed before any device is opened.
  if (!options.audio.empty()) SelectAudioBackend(options.audio.c_str());
  SetVirtualAudioFiles(options.captureWav.c_str(), options.playbackWav.c_str());
  if (!options.playbackRate.empty()) SetVirtualOutputRate(std::atoi(options.playbackRate.c_str()));
  // Once for the whole run: the threads that open devices later never start
  // or stop the sound system themselves.
  StartAudioSystem();

  ResetConfigForStart();
  SetHost(appConfig.registrarHost, options.registrar, kDefaultRegistrarHost);
  SetHost(appConfig.stunServer, options.stunServer, kDefaultStunServer);
  SetHost(appConfig.sipDomain, options.domain, kDefaultSipDomain);
  SetHost(appConfig.webHost, options.webHost, kDefaultWebHost);
  appConfig.hostsFromCommandLine = (options.registrar ? kHostRegistrar : 0) | (options.stunServer ? kHostStun : 0) |
                                   (options.domain ? kHostDomain : 0);

  if (!options.console) {
    // Window shapes need X11: under Wayland the phone runs through XWayland.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) {
      setenv("SDL_VIDEODRIVER", "x11", 0);
      SetGuiScale(options.scale > 0 ? options.scale : DesktopGuiScale());
      InstallDesktopServices(options.linkText);
      InstallWindowHooks();
      WindowedOptions windowed;
      windowed.commandLine = options.commandLine;
      int rc = RunWindowedPhone(windowed);
      if (rc >= 0) return rc;
      std::fprintf(stderr, "zolu-phone: the display could not be opened; running in the terminal\n");
    } else {
      std::fprintf(stderr, "zolu-phone: no display; running in the terminal\n");
    }
  }
  ConsoleSettings console;
  console.answerYes = options.yes;
  int status = RunConsole(console);
  StopAudioSystem();
  return status;
}
