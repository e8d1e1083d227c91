#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "conductor/engine_control.h"
#include "conductor/supervision.h"
#include "engine/data_folder.h"
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/payload_codec.h"
#include "media/playout_background.h"
#include "media/tone_thread.h"
#include "messaging/file_transfer.h"
#include "messaging/stun.h"
#include "platform/net/resolver.h"
#include "platform/net/udp.h"
#include "sip/call_control.h"
#include "sip/composer.h"
#include "sip/receive_thread.h"
#include "sip/registration.h"
#include "storage/app_config.h"
#include "storage/config_file.h"

namespace zolu {

namespace {
std::string g_configPath;
// Told once, from the supervision thread: the box must not be raised while the
// front end is still starting the engine.
std::string g_resetNotice;

// A request that finds no free slot is refused "486 Busy Here".
void AnswerBusy(const SipMessage* message) { SendCanned(486, message, nullptr); }

void StoreLocalIpText() {
  char text[16];
  FormatAddress(engine.localIp, text);
  PoolAppendText(engine.pool, engine.localIpText, text);
}
}  // namespace

const char* ConfigPath() {
  if (g_configPath.empty()) g_configPath = DataPath("config.xml");
  return g_configPath.c_str();
}

int OpenSipSocket(int port) {
  int s = TryOpenSipSocket(port);
  if (s == -2) FatalExit("Can not create sip socket");
  if (s < 0) {
    char text[64];
    std::snprintf(text, sizeof text, "SIP client already in use,\nPort=%d", port);
    FatalExit(text);
  }
  return s;
}

int TryOpenSipSocket(int port) {
  int s = UdpCreate();
  if (s < 0) return -2;
  if (UdpBind(s, 0, static_cast<uint16_t>(port)) < 0) {
    ::close(s);
    return -1;
  }
  UdpSetTtl(s, 254);
  // The machine's own address; the interface list stands in for resolving the
  // host name, which on Debian gives 127.0.1.1.
  uint32_t ip = LocalIPv4();
  if (ip && ip != engine.localIp) {
    engine.localIp = ip;
    StoreLocalIpText();
  }
  return s;
}

int FindLocalAddress() {
  if (engine.localIp && engine.localIp != htonl(INADDR_LOOPBACK)) return 1;
  uint32_t ip = LocalIPv4();
  if (!ip) return 0;
  engine.localIp = ip;
  // An explicitly fixed loopback address counts as a network (tests on 127.0.0.1).
  if (ip == htonl(INADDR_LOOPBACK) && FixedLocalAddress() != ip) return 0;
  StoreLocalIpText();
  return 1;
}

void StartEngine() {
  engine.running = 1;
  std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
  std::memset(&engine.codecList, 0, sizeof engine.codecList);

  char user[128] = {};
  if (::getlogin_r(user, sizeof user) == 0 && user[0]) {
    SanitiseUserName(user);
    PoolAppendText(engine.pool, engine.localUserName, user);
  } else {
    const char* env = std::getenv("USER");
    if (env && *env && std::strlen(env) < sizeof user) {
      std::strcpy(user, env);
      SanitiseUserName(user);
      PoolAppendText(engine.pool, engine.localUserName, user);
    } else {
      PoolAppendText(engine.pool, engine.localUserName, "user");
    }
  }

  CodecListAppend(engine.codecList, kPayloadGsm);
  CodecListAppend(engine.codecList, kPayloadG729);
  CodecListAppend(engine.codecList, kPayloadG729Plain);
  appConfig.expires = 3600;
  PlayoutBackground();  // computed once, before any call needs it
  appConfig.autorun = 1;
  appConfig.showTime = 1;
  appConfig.msgBelowNick = 1;

  // Loading applies the defaults of a missing file and the clamps.
  std::string keptAs;
  LoadConfig(ConfigPath(), engine.codecList, &keptAs);
  g_resetNotice.clear();
  if (!keptAs.empty())
    g_resetNotice = "The settings file could not be read; the settings were reset.\nThe old file is kept as " + keptAs;

  engine.sipPort = static_cast<uint16_t>(appConfig.sipport);
  engine.cseq = appConfig.cseq;
  if (engine.codecList.count == 0) engine.codecList.count = 1;
  char portText[12];
  std::snprintf(portText, sizeof portText, "%d", engine.sipPort);
  PoolAppendText(engine.pool, engine.sipPortText, portText);

  engine.sipSocket = OpenSipSocket(engine.sipPort);
  FindLocalAddress();
  engine.wakeSocket = UdpCreate();
  ResetRegistrarHost();

  SetBusyAnswer(AnswerBusy);
  // A transfer thread that finishes ends its session as the hang-up button does.
  SetTransferEndHandler(HangUp);
  StartToneThread();
  StartSupervision();
  CreateSharedEncoders();
}

void TellSettingsReset() {
  if (g_resetNotice.empty()) return;
  std::string text;
  text.swap(g_resetNotice);
  Ui().ShowMessage(nullptr, text.c_str(), "Settings", 0);
}

void StartNetwork() {
  if (engine.networkStarted || FindLocalAddress() == 0) return;
  engine.networkStarted = 1;
  if (IsPrivateAddress(engine.localIp)) engine.netFlags |= kNetBehindNat;
  if (appConfig.useStun && appConfig.stunServer[0]) {
    uint32_t stunIp = 0;
    if (ResolveHost(appConfig.stunServer, &stunIp) == 0)
      RunStunTest(stunIp);
    else
      Ui().ShowMessage(nullptr, "Please check your networking configuration (DNS)\n or host name", "Error", 0);
  }
  StartReceiveThread();
  engine.netFlags |= kNetReceiveStarted;
  if (appConfig.autoLogin && appConfig.loginname[0] && appConfig.pwd[0]) {
    engine.registrationFlags |= kRegFirstLogin;
    StartRegistration();
  }
}

}  // namespace zolu
