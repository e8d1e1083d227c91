// config.xml: loading into appConfig with the start-up rules, and the fixed layout the
// phone writes.
#pragma once
#include <string>

#include "storage/app_config.h"
#include "storage/codec_list.h"

namespace zolu {

// Before the engine starts: the whole record cleared, the chat colours and the built-in
// host names set (the command line may replace the host names afterwards).
void ResetConfigForStart();

// Puts payloads 3 and 120 in `codecs`, applies the start values, reads the file and the
// loading rules. A missing or unreadable file gets the defaults and is written at once
// (an unreadable one is first kept as "<path>.bad", and keptAs, when given, gets that
// path). Returns 1 when the file was read, 0 when the defaults were applied. `codecs`
// is remembered for SaveConfig.
int LoadConfig(const char* path, LocalCodecList& codecs, std::string* keptAs = nullptr);

// The rules applied once the engine has started: volumes left at 0 get their defaults;
// a first start (no capture device named, or a file older than version 2) sets
// alertOnMsg 0 and auto, useStun and autorun on. Returns 1 for a first start (the front
// end then does its own first-start handling), else 0.
int ApplyShellConfigRules();

// The user chose a host for their own service (a kHost* value): it is used from now on and
// kept in config.xml at the next save. -1 for an unknown host.
int SetOwnHost(int which, const char* value);

// Writes the file from appConfig (cseq from appConfig.cseq) and `codecs`, or the list
// given to LoadConfig when null. Returns the byte count, or -1 when nothing was written.
int SaveConfig(const char* path, const LocalCodecList* codecs = nullptr);
// The bytes SaveConfig writes.
void FormatConfig(std::string& out, const LocalCodecList& codecs);

}  // namespace zolu
