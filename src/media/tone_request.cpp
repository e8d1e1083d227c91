#include "media/tone_request.h"

#include "media/tone_thread.h"

namespace zolu {

void RequestTone(int request) {
  int stored = toneRequest.load();
  if (request == stored && request != 0 && !(request & (kToneRing | kToneAlert | kToneKey))) return;
  toneRequest.store(request);
  if (request == kToneReloadMelody) toneReload.store(true);
  // An auto-reset event rather than a pulse: a request made while the thread
  // is busy is still seen when it next waits.
  toneWake.Set();
}

}  // namespace zolu
