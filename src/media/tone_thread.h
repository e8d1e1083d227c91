// The tone thread: one 3-second looping buffer on the shared output, playing
// the ring melody (streamed), the busy and ringback tones, the key tone and
// the message alert as the request word asks.
#pragma once
#include <atomic>

#include "platform/threads.h"

namespace zolu {

// The shared state of RequestTone and the thread.
extern std::atomic<int> toneRequest;
extern std::atomic<bool> toneReload;
extern Event toneWake;

// Starts the thread (lowest priority); 0, or -1 when it already runs or cannot
// be created.
int StartToneThread();
// Asks the thread to end (request 0) and waits for it.
void StopToneThread();

// The melody played is appConfig.melody (the settings window writes it before
// it sends the reload request); a text that cannot be rendered is replaced by
// the fallback melody there.

}  // namespace zolu
