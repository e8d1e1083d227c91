// Parts of the engine that transfer tests and benchmarks link against but do
// not exercise (tone thread, settings file, dialling). Weak, so the real ones
// win once they are in the library. Include in one file per executable.
#pragma once

#include "media/tone_request.h"
#include "sip/call_control.h"
#include "storage/app_config.h"

namespace zolu {
__attribute__((weak)) void RequestTone(int) {}
__attribute__((weak)) bool ToneAlertPlaying() { return false; }
__attribute__((weak)) AppConfig appConfig;
__attribute__((weak)) void* Dial(const char*, int, ConversationRecord*, void*) { return nullptr; }
}  // namespace zolu
