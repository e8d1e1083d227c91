// Any text on the display as the call button takes it: cleaning it up, telling
// a number from an address, and finding the target's host and port. Names are
// answered here, never looked up.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/phone_engine.h"
#include "platform/net/resolver.h"
#include "sip/call_control.h"

namespace {
int NoLookup(const char*, uint32_t*) { return -1; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolu;
  static const bool ready = [] {
    SetNameLookup(NoLookup);
    return true;
  }();
  (void)ready;
  if (size > 512) return 0;
  char text[513];
  std::memcpy(text, data, size);
  text[size] = 0;

  char buffer[128];
  std::memset(buffer, 0x55, sizeof buffer);
  int n = NormaliseDialText(text, buffer, sizeof buffer);
  if (n >= 0) {
    if (n >= static_cast<int>(sizeof buffer) || std::strlen(buffer) != static_cast<size_t>(n) || n < 3) std::abort();
    for (int i = 0; i < n; ++i)
      if (buffer[i] == ' ' || buffer[i] == '\t' || std::strchr("\"'/<>\\^", buffer[i])) std::abort();
    IsPhoneNumber(buffer, n);
  }
  IsPhoneNumber(text, static_cast<int>(std::strlen(text)));

  static CallSession* session = new CallSession();
  std::memset(static_cast<void*>(session), 0, sizeof *session);
  int r = ResolveTarget(text, session);
  if (r == 0) {
    if (session->peerSipPort < 1 || session->peerSipPort > 65535) std::abort();
  }
  return 0;
}
