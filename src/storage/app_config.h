// Every setting of the phone, as config.xml holds it. Texts are NUL-terminated.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kTextSetting = 129;
constexpr int kDeviceName = 156;
constexpr int kMelodyText = 1025;

struct AppConfig {
  uint32_t vers;
  // cfg/user
  char loginname[kTextSetting];
  char pwd[kTextSetting];
  char fromname[kTextSetting];
  char email[kTextSetting];
  char phoneNr[kTextSetting];
  // cfg/sip
  int sipport;
  uint32_t cseq;
  // cfg/sip/registrar
  int autoLogin;  // attribute "auto"
  uint32_t expires;
  // cfg/phone
  int autoanswer;
  int dnd;
  int curstatus;
  char edbox[kTextSetting];
  int ringWCA;
  char natip[kTextSetting];
  int useStun;
  int autorun;
  // cfg/phone/chat
  int alertOnMsg;
  int showTime;
  int msgBelowNick;
  uint32_t inMsgCol;   // 0x00BBGGRR
  uint32_t outMsgCol;
  // cfg/phone/melody
  char melody[kMelodyText];
  // cfg/snddev
  char captureDevice[kDeviceName];
  char playbackDevice[kDeviceName];
  char ringDevice[kDeviceName];
  // cfg/snddev/volume
  uint32_t inputVolume;
  uint32_t outputVolume;
  uint32_t ringVolume;
  // cfg/sdp/audio
  int rtpport;
  int capture;
  int play;
  // playout="fixed": the play cursor keeps the fixed 187.5 ms distance instead
  // of following the network; written only when set.
  int playoutFixed;
  // Settings without an attribute in the file (command line or built-in default).
  char registrarHost[kTextSetting];
  char stunServer[kTextSetting];
  char sipDomain[kTextSetting];
  char webHost[kTextSetting];
  // The user's own SIP service as config.xml keeps it ("host" of registrar, "domain" of
  // sip, "stunServer" of phone); the built-in hosts when the file names none.
  char ownRegistrar[kTextSetting];
  char ownStunServer[kTextSetting];
  char ownSipDomain[kTextSetting];
  // Hosts given on the command line (kHost* bits): for this run they beat the file.
  int hostsFromCommandLine;
};

constexpr int kHostRegistrar = 1;
constexpr int kHostStun = 2;
constexpr int kHostDomain = 4;

extern AppConfig appConfig;

}  // namespace zolu
