/*
 * Builds the settings file as one text in memory from appConfig and a codec list, then hands it
 * over in a single call to replace the old file. Elements come in a fixed order with CRLF line
 * ends. Some attributes are left out when they hold the default, which works because loading
 * starts from the same defaults.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file_replace.h"
#include "storage/config_file.h"
#include "storage/host_defaults.h"
#include "storage/melodies.h"
#include "storage/stored_password.h"
#include "storage/xml_writer.h"

namespace zolu {

extern const LocalCodecList* configCodecs;

namespace {

__attribute__((format(printf, 2, 3))) void Appendf(std::string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, not what it stored, so a line of 600 bytes is appended
  // as its first 511. User texts go through AppendField and do not pass this buffer.
  if (n > 0) out.append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

// A text setting inside a quoted value: written as it is unless the reader could not
// read it back (see AppendXmlValue).
template <size_t N>
void AppendField(std::string& out, const char (&field)[N]) {
  AppendXmlValue(out, field, strnlen(field, N));
}

const char* TrueFalse(int flag) { return flag ? "true" : "false"; }

void AppendColour(std::string& out, const char* name, uint32_t colour) {
  // Red comes first: 0x00D78A10 is written as 16,138,215. The trailing space parts it from the
  // next attribute.
  Appendf(out, "%s=\"%u,%u,%u\" ", name, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// A host of the user's own service is written only when it is not the built-in one, so a
// file with the defaults keeps its layout byte for byte.
void AppendOwnHost(std::string& out, const char* name, const char (&value)[kTextSetting], const char* builtIn) {
  // An empty host differs from the built-in one, so it is written as an empty value and not
  // mistaken for the default at the next load.
  if (std::strcmp(value, builtIn) == 0) return;
  Appendf(out, " %s=\"", name);
  AppendField(out, value);
  out += '"';
}

}  // namespace

// Appends to out without clearing it, so the caller passes an empty string to get just the file.
void FormatConfig(std::string& out, const LocalCodecList& codecs) {
  const AppConfig& c = appConfig;
  char pwd[kStoredPasswordMax];
  EncodeStoredPassword(c.pwd, pwd, sizeof pwd);

  out += "<cfg vers=\"2\">\r\n";
  out += "   <user loginname=\"";
  AppendField(out, c.loginname);
  out += "\"  pwd=\"";
  out += pwd;
  out += "\" fromname=\"";
  AppendField(out, c.fromname);
  out += "\" email=\"";
  AppendField(out, c.email);
  out += "\" phoneNr=\"";
  AppendField(out, c.phoneNr);
  out += "\" />\r\n";
  // cseq is printed signed: 4294967295 appears as -1, which Number wraps back to the same value on
  // reading.
  Appendf(out, "   <sip sipport=\"%d\" cseq=\"%d\"", c.sipport, static_cast<int>(c.cseq));
  AppendOwnHost(out, "domain", c.ownSipDomain, kDefaultSipDomain);
  out += ">\r\n";
  Appendf(out, "      <registrar auto=\"%s\" expires=\"%u\"", c.autoLogin ? "on" : "off", c.expires);
  AppendOwnHost(out, "host", c.ownRegistrar, kDefaultRegistrarHost);
  out += "/>\r\n";
  out += "   </sip>\r\n";
  // curstatus is written as 0 whatever appConfig holds, so the status does not carry over to the
  // next start.
  Appendf(out, "   <phone autoanswer=\"%s\" dnd=\"%s\" curstatus=\"0\" edbox=\"", TrueFalse(c.autoanswer),
          TrueFalse(c.dnd));
  AppendField(out, c.edbox);
  Appendf(out, "\" ringWCA=\"%s\"", TrueFalse(c.ringWCA));
  if (c.natip[0]) {
    out += " natip=\"";
    AppendField(out, c.natip);
    out += '"';
  }
  Appendf(out, " useStun=\"%s\"", TrueFalse(c.useStun));
  AppendOwnHost(out, "stunServer", c.ownStunServer, kDefaultStunServer);
  Appendf(out, " autorun=\"%s\"", TrueFalse(c.autorun));
  out += ">\r\n";
  out += "       <chat ";
  Appendf(out, "alertOnMsg=\"%u\" ", static_cast<unsigned>(c.alertOnMsg));
  Appendf(out, "showTime=\"%u\" ", static_cast<unsigned>(c.showTime));
  Appendf(out, "msgBelowNick=\"%u\" ", static_cast<unsigned>(c.msgBelowNick));
  AppendColour(out, "inMsgCol", c.inMsgCol);
  AppendColour(out, "outMsgCol", c.outMsgCol);
  out += "/>\r\n";

  // The current melody first (the first one when it is none of them), then the others.
  int current = 0;
  // An empty melody or one that is not built in leaves current at 0, and its own notation is then
  // not written. The chosen one must come first because ReadAttributes keeps only the first
  // melody.
  for (int i = 0; i < kBuiltInMelodyCount; ++i)
    if (std::strcmp(c.melody, kBuiltInMelodies[i].notation) == 0) current = i;
  Appendf(out, "      <melody name=\"%s\">%s</melody>\r\n", kBuiltInMelodies[current].name,
          kBuiltInMelodies[current].notation);
  for (int i = 0; i < kBuiltInMelodyCount; ++i)
    if (i != current)
      Appendf(out, "      <melody name=\"%s\">%s</melody>\r\n", kBuiltInMelodies[i].name,
              kBuiltInMelodies[i].notation);
  out += "   </phone>\r\n";

  out += "   <snddev capture=\"";
  AppendField(out, c.captureDevice);
  out += "\" playback=\"";
  AppendField(out, c.playbackDevice);
  out += "\" ring=\"";
  AppendField(out, c.ringDevice);
  out += "\">\r\n";
  Appendf(out, "       <volume input=\"%u\" output=\"%u\" ring=\"%u\"/>\r\n", c.inputVolume, c.outputVolume,
          c.ringVolume);
  out += "   </snddev>\r\n";
  out += "   <sdp>\r\n";
  Appendf(out, "      <audio rtpport=\"%d\" capture=\"%s\" play=\"%s\"", c.rtpport, TrueFalse(c.capture),
          TrueFalse(c.play));
  // Adaptive playout is the default and leaves the line as older files have it.
  if (c.playoutFixed) out += " playout=\"fixed\"";
  out += ">\r\n";
  // These two rows do not depend on codecs, and neither do the last two; LoadConfig adds those
  // payloads without looking at the file.
  out += "         <codec id=\"3\"  name=\"GSM\"  bitrate=\"8000\" chanels=\"1\"/>\r\n";
  Appendf(out, "         <codec id=\"%d\" name=\"RODAZ-OVO\"   bitrate=\"8000\" chanels=\"1\"/>\r\n", kPayloadG729);
  bool pcmu = false, pcma = false;
  // Keeps the list's order and drops repeats: payloads 3, 8, 0, 8 give a PCMA row and then a PCMU
  // row.
  for (int i = 0; i < codecs.count && i < kMaxCodecs; ++i) {
    if (codecs.payload[i] == kPayloadPcmu && !pcmu) {
      out += "         <codec id=\"0\"  name=\"PCMU\" bitrate=\"8000\" chanels=\"1\"/>\r\n";
      pcmu = true;
    } else if (codecs.payload[i] == kPayloadPcma && !pcma) {
      out += "         <codec id=\"8\"  name=\"PCMA\" bitrate=\"8000\" chanels=\"1\"/>\r\n";
      pcma = true;
    }
  }
  Appendf(out, "         <codec id=\"%d\" name=\"CN\"   bitrate=\"8000\" chanels=\"0\"/>\r\n", kPayloadCn);
  out += "         <codec id=\"101\" name=\"telephone-event\"   bitrate=\"8000\" chanels=\"0\"/>\r\n";
  out += "      </audio>\r\n";
  out += "   </sdp>\r\n";
  out += "</cfg>\r\n";
}

int SaveConfig(const char* path, const LocalCodecList* codecs) {
  static const LocalCodecList kNone{};
  // Before any LoadConfig there is no remembered list; the empty one then gives a file without
  // PCMU and PCMA rows.
  if (!codecs) codecs = configCodecs ? configCodecs : &kNone;
  std::string out;
  FormatConfig(out, *codecs);
  // Mode 0600 limits the file to its owner, since it holds the stored password. The text is
  // complete before the file is touched.
  return ReplaceFileContents(path, out.data(), out.size(), 0600);
}

}  // namespace zolu
