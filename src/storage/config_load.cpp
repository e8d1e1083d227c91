/*
 * Fills the global appConfig from an XML settings file and corrects what it finds.
 * ResetConfigForStart lays the base, LoadConfig sets start values, walks the element tree and
 * applies limits, and ApplyShellConfigRules finishes with the help of what LoadConfig recorded.
 * During the walk the path to an element is held as a bit mask, which selects the attributes read
 * there. The calls must come in that order, because an absent attribute leaves whatever an earlier
 * step stored.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "storage/config_file.h"
#include "storage/host_defaults.h"
#include "storage/stored_password.h"
#include "storage/xml_reader.h"

namespace zolu {

AppConfig appConfig;
// Borrowed from the caller of LoadConfig and null before the first load; the list must outlive
// every SaveConfig call that falls back on it.
const LocalCodecList* configCodecs = nullptr;

namespace {

// One bit per recognised element on the path from the root.
enum ContextBits : unsigned {
  kCfg = 0x01,
  kUser = 0x02,
  kSip = 0x04,
  kPhone = 0x08,
  kAudio = 0x10,
  kSdp = 0x20,
  kMelody = 0x100,
  kSnddev = 0x200,
  kVolume = 0x400,
  kRegistrar = 0x800,
  kChat = 0x1000,
  kCodec = 0x10000,
};

struct ElementBit {
  const char* name;
  unsigned bit;
};

constexpr ElementBit kElements[] = {
    {"cfg", kCfg},       {"user", kUser},       {"sip", kSip},         {"phone", kPhone},
    {"audio", kAudio},   {"sdp", kSdp},         {"melody", kMelody},   {"snddev", kSnddev},
    {"volume", kVolume}, {"registrar", kRegistrar}, {"chat", kChat},   {"codec", kCodec},
};

// Folds ASCII letters only, so the "true" and "on" that FormatConfig writes match the "TRUE" and
// "ON" asked for here. A null text matches nothing.
bool SameText(const char* text, uint32_t length, const char* wanted) {
  size_t n = std::strlen(wanted);
  if (!text || length != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(wanted[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

unsigned ElementBitOf(const XmlNode* node) {
  for (const ElementBit& e : kElements)
    if (SameText(node->name, node->nameLength, e.name)) return e.bit;
  return 0;
}

// Base 0 accepts 0x for hex and takes a leading zero as octal: "010" gives 8. Text without a
// number gives 0.
uint32_t Number(const XmlAttribute* a) { return static_cast<uint32_t>(std::strtoul(a->value, nullptr, 0)); }
bool IsTrue(const XmlAttribute* a) { return SameText(a->value, a->valueLength, "TRUE"); }

struct Walk {
  LocalCodecList& codecs;
  bool melodyTaken;
};

void ReadUser(const XmlAttribute* a) {
  AppConfig& c = appConfig;
  if (SameText(a->name, a->nameLength, "loginname")) CopyAttributeValue(c.loginname, a);
  else if (SameText(a->name, a->nameLength, "pwd")) DecodeStoredPassword(a->value, a->valueLength, c.pwd);
  else if (SameText(a->name, a->nameLength, "fromname")) CopyAttributeValue(c.fromname, a);
  else if (SameText(a->name, a->nameLength, "email")) CopyAttributeValue(c.email, a);
  else if (SameText(a->name, a->nameLength, "phoneNr")) CopyAttributeValue(c.phoneNr, a);
}

// One direction is enough for each flag, because ResetConfigForStart leaves them at 0 and
// LoadConfig sets autorun to 1 before the file is read. A load without a reset keeps flags that
// were already on.
void ReadPhone(const XmlAttribute* a) {
  AppConfig& c = appConfig;
  // Flags are only switched on by the reader (autorun only off), so an absent or
  // unexpected value keeps the value from before.
  if (SameText(a->name, a->nameLength, "autoanswer")) c.autoanswer |= IsTrue(a);
  else if (SameText(a->name, a->nameLength, "ringWCA")) c.ringWCA |= IsTrue(a);
  else if (SameText(a->name, a->nameLength, "dnd")) c.dnd |= IsTrue(a);
  else if (SameText(a->name, a->nameLength, "useStun")) c.useStun |= IsTrue(a);
  else if (SameText(a->name, a->nameLength, "autorun")) {
    if (SameText(a->value, a->valueLength, "FALSE")) c.autorun = 0;
  } else if (SameText(a->name, a->nameLength, "edbox")) CopyAttributeValue(c.edbox, a);
  else if (SameText(a->name, a->nameLength, "natip")) CopyAttributeValue(c.natip, a);
  else if (SameText(a->name, a->nameLength, "stunServer")) CopyAttributeValue(c.ownStunServer, a);
  else if (SameText(a->name, a->nameLength, "curstatus")) c.curstatus = static_cast<int>(Number(a));
}

void ReadChat(const XmlAttribute* a) {
  AppConfig& c = appConfig;
  if (SameText(a->name, a->nameLength, "alertOnMsg")) {
    long v = std::strtol(a->value, nullptr, 10);
    // 0 to 11 are kept; 12 or -1 becomes 10, and text without a number counts as 0.
    c.alertOnMsg = v > 11 || v < 0 ? 10 : static_cast<int>(v);
  } else if (SameText(a->name, a->nameLength, "showTime")) {
    c.showTime = a->value[0] - '0';
  } else if (SameText(a->name, a->nameLength, "msgBelowNick")) {
    c.msgBelowNick = a->value[0] - '0';
  } else if (SameText(a->name, a->nameLength, "inMsgCol")) {
    c.inMsgCol = ParseColour(a->value, 0);
  } else if (SameText(a->name, a->nameLength, "outMsgCol")) {
    c.outMsgCol = ParseColour(a->value, 0);
  }
}

// The mask must match a case exactly: cfg/sip/registrar gives 0x01 | 0x04 | 0x800 = 0x805, and one
// more recognised ancestor makes it a different context. The melody is handled ahead of the loop
// because it needs the element's text as well as its name.
void ReadAttributes(Walk& w, const XmlNode* node, unsigned context) {
  AppConfig& c = appConfig;
  if (context == (kCfg | kPhone | kMelody)) {
    // The first melody with a name and a text is the ring melody.
    if (!w.melodyTaken && node->textLength > 0) {
      for (const XmlAttribute* a = node->attributes; a; a = a->next) {
        if (!SameText(a->name, a->nameLength, "name")) continue;
        size_t n = node->textLength < kMelodyText - 1 ? node->textLength : kMelodyText - 1;
        std::memcpy(c.melody, node->text, n);
        c.melody[n] = 0;
        // FormatConfig writes the current melody first, so taking only the first one brings the
        // user's choice back.
        w.melodyTaken = true;
        break;
      }
    }
    return;
  }
  for (const XmlAttribute* a = node->attributes; a; a = a->next) {
    switch (context) {
      case kCfg:
        if (SameText(a->name, a->nameLength, "vers")) c.vers = Number(a);
        break;
      case kCfg | kUser:
        ReadUser(a);
        break;
      case kCfg | kSip:
        if (SameText(a->name, a->nameLength, "sipport")) c.sipport = static_cast<int>(Number(a));
        else if (SameText(a->name, a->nameLength, "cseq")) c.cseq = Number(a);
        else if (SameText(a->name, a->nameLength, "domain")) CopyAttributeValue(c.ownSipDomain, a);
        break;
      case kCfg | kSip | kRegistrar:
        if (SameText(a->name, a->nameLength, "expires")) c.expires = Number(a);
        else if (SameText(a->name, a->nameLength, "auto") && SameText(a->value, a->valueLength, "ON"))
          c.autoLogin = 1;
        else if (SameText(a->name, a->nameLength, "host")) CopyAttributeValue(c.ownRegistrar, a);
        break;
      case kCfg | kPhone:
        ReadPhone(a);
        break;
      case kCfg | kPhone | kChat:
        ReadChat(a);
        break;
      case kCfg | kSnddev:
        if (SameText(a->name, a->nameLength, "capture")) CopyAttributeValue(c.captureDevice, a);
        else if (SameText(a->name, a->nameLength, "playback")) CopyAttributeValue(c.playbackDevice, a);
        break;
      case kCfg | kSnddev | kVolume:
        if (SameText(a->name, a->nameLength, "input")) c.inputVolume = Number(a);
        else if (SameText(a->name, a->nameLength, "output")) c.outputVolume = Number(a);
        else if (SameText(a->name, a->nameLength, "ring")) c.ringVolume = Number(a);
        break;
      case kCfg | kSdp | kAudio:
        if (SameText(a->name, a->nameLength, "rtpport")) c.rtpport = static_cast<int>(Number(a));
        else if (SameText(a->name, a->nameLength, "capture")) c.capture |= IsTrue(a);
        else if (SameText(a->name, a->nameLength, "play")) c.play |= IsTrue(a);
        else if (SameText(a->name, a->nameLength, "playout"))
          c.playoutFixed = SameText(a->value, a->valueLength, "fixed") ? 1 : 0;
        break;
      case kCfg | kSdp | kAudio | kCodec:
        if (SameText(a->name, a->nameLength, "id")) {
          uint32_t id = Number(a);
          // Only PCMU and PCMA depend on the file. LoadConfig adds the other payloads itself, so
          // their codec rows are passed over here.
          if (id == kPayloadPcmu || id == kPayloadPcma) CodecListAppend(w.codecs, static_cast<int>(id));
        }
        break;
      default:
        return;
    }
  }
}

// Depth-first; unrecognised elements are transparent.
void WalkElements(Walk& w, const XmlNode* first, unsigned context) {
  for (const XmlNode* n = first; n; n = n->next) {
    unsigned bits = context | ElementBitOf(n);
    ReadAttributes(w, n, bits);
    WalkElements(w, n->firstChild, bits);
  }
}

// Cut to the field, as the settings' capacities ask.
void CopyText(char* field, size_t size, const char* text) {
  // One byte is kept for the terminator, so a 129-byte field takes 128 bytes of text. size must
  // not be 0 and text must not be null.
  size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

}  // namespace

// Has to run before the command line is applied, since it also clears hostsFromCommandLine and
// overwrites the host names.
void ResetConfigForStart() {
  std::memset(&appConfig, 0, sizeof appConfig);
  // Red 16, green 138 and blue 215, with red in the low byte: 0x00D78A10.
  appConfig.inMsgCol = 16 + 256u * 138 + 65536u * 215;
  appConfig.outMsgCol = 130 + 256u * 52 + 65536u * 0;
  CopyText(appConfig.registrarHost, sizeof appConfig.registrarHost, kDefaultRegistrarHost);
  CopyText(appConfig.stunServer, sizeof appConfig.stunServer, kDefaultStunServer);
  CopyText(appConfig.sipDomain, sizeof appConfig.sipDomain, kDefaultSipDomain);
  CopyText(appConfig.webHost, sizeof appConfig.webHost, kDefaultWebHost);
  // The file leaves out a host equal to the built-in one, so the own copies must start with these
  // names for an absent attribute to mean the default.
  CopyText(appConfig.ownRegistrar, sizeof appConfig.ownRegistrar, kDefaultRegistrarHost);
  CopyText(appConfig.ownStunServer, sizeof appConfig.ownStunServer, kDefaultStunServer);
  CopyText(appConfig.ownSipDomain, sizeof appConfig.ownSipDomain, kDefaultSipDomain);
}

// Changes both the host in use and the one that is saved; null becomes an empty name. Nothing is
// written here, so the choice outlasts the run only if SaveConfig follows.
int SetOwnHost(int which, const char* value) {
  AppConfig& c = appConfig;
  const char* v = value ? value : "";
  if (which == kHostRegistrar) {
    CopyText(c.ownRegistrar, sizeof c.ownRegistrar, v);
    CopyText(c.registrarHost, sizeof c.registrarHost, v);
  } else if (which == kHostStun) {
    CopyText(c.ownStunServer, sizeof c.ownStunServer, v);
    CopyText(c.stunServer, sizeof c.stunServer, v);
  } else if (which == kHostDomain) {
    CopyText(c.ownSipDomain, sizeof c.ownSipDomain, v);
    CopyText(c.sipDomain, sizeof c.sipDomain, v);
  } else {
    return -1;
  }
  // which is a single bit by now. With it cleared, a later LoadConfig takes this host from the own
  // copy again.
  c.hostsFromCommandLine &= ~which;
  return 0;
}

namespace {
// The last LoadConfig read a configuration file (rather than taking defaults).
bool g_readAFile = false;
}  // namespace

int LoadConfig(const char* path, LocalCodecList& codecs, std::string* keptAs) {
  AppConfig& c = appConfig;
  configCodecs = &codecs;
  CodecListAppend(codecs, kPayloadGsm);
  CodecListAppend(codecs, kPayloadG729);
  CodecListAppend(codecs, kPayloadG729Plain);
  c.expires = 3600;
  c.autorun = 1;
  c.showTime = 1;
  c.msgBelowNick = 1;

  // Asked before SaveConfig can create the file, so that a missing file and an unreadable one can
  // be told apart below.
  const bool existed = path && FileExists(path);
  XmlNode* root = ReadXmlFile(path);
  int loaded = root ? 1 : 0;
  g_readAFile = loaded != 0;
  if (root) {
    Walk w{codecs, false};
    WalkElements(w, root, 0);
    FreeTree(root);
    CodecListAppend(codecs, kPayloadCn);
    CodecListAppend(codecs, kPayloadEvent);
  } else {
    c.cseq = 0;
    c.alertOnMsg = 0;
    c.ringWCA = 0;
    c.capture = 1;
    c.play = 1;
    c.autoLogin = 1;
    c.sipport = 5060;
    c.rtpport = 16384;
    c.expires = 3600;
    c.inputVolume = 100;
    c.outputVolume = 160;
    c.ringVolume = 150;
    c.useStun = 1;
    CodecListAppend(codecs, kPayloadPcmu);
    CodecListAppend(codecs, kPayloadPcma);
    // The defaults replace an unreadable file; keep the user's bytes beside it.
    if (existed) {
      std::string bad = std::string(path) + ".bad";
      // The rename must come before SaveConfig, which puts new contents at path. keptAs is set
      // only when the rename worked.
      if (std::rename(path, bad.c_str()) == 0 && keptAs) *keptAs = bad;
    }
    // The rules below run after this save: with vers still 0 after a reset, the file gets an
    // output volume of 160 while this run goes on with 180.
    SaveConfig(path, &codecs);
  }

  // A command line host stays in use for this run, while the own copy keeps the file's value and
  // is the one that gets saved.
  if (!(c.hostsFromCommandLine & kHostRegistrar)) CopyText(c.registrarHost, sizeof c.registrarHost, c.ownRegistrar);
  if (!(c.hostsFromCommandLine & kHostStun)) CopyText(c.stunServer, sizeof c.stunServer, c.ownStunServer);
  if (!(c.hostsFromCommandLine & kHostDomain)) CopyText(c.sipDomain, sizeof c.sipDomain, c.ownSipDomain);

  if (c.vers < 2) {
    c.useStun = 1;
    c.autoLogin = 1;
    c.outputVolume = 180;
    c.alertOnMsg = 10;
  }
  c.capture = 1;
  c.play = 1;
  // 201 and above falls back to 180, not to the limit of 200; 0 passes here and is replaced in
  // ApplyShellConfigRules.
  if (c.outputVolume > 200) c.outputVolume = 180;
  // 0 must be tested before the lower limit, or it would become 300 instead of 3600. So 100 gives
  // 300, and 100000 gives 86400.
  if (c.expires > 86400) c.expires = 86400;
  else if (c.expires == 0) c.expires = 3600;
  else if (c.expires < 300) c.expires = 300;
  if (codecs.count == 0) codecs.count = 1;
  return loaded;
}

// Needs a finished LoadConfig, as it reads g_readAFile and vers. vers itself is not raised here,
// so a start stops counting as the first one only when a file with version 2, as FormatConfig
// writes it, has been read.
int ApplyShellConfigRules() {
  AppConfig& c = appConfig;
  if (c.outputVolume == 0) c.outputVolume = 180;
  if (c.inputVolume == 0) c.inputVolume = 100;
  if (c.ringVolume == 0) c.ringVolume = 150;
  // No capture device named is the default device, so the name tells nothing
  // about the start: a file this version wrote does.
  if (g_readAFile && c.vers >= 2) return 0;
  c.alertOnMsg = 0;
  c.autoLogin = 1;
  c.useStun = 1;
  c.autorun = 1;
  return 1;
}

}  // namespace zolu
