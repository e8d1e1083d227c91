// The tone thread's request word: engine and window threads post what should
// sound; the tone thread picks it up.
#pragma once

namespace zolu {

enum ToneRequest : int {
  kToneEnd = 0,         // ends the tone thread (shutdown)
  kToneBusy = 1,        // looping
  kToneRingback = 2,    // looping
  kToneRing = 4,        // the ring melody, looping
  kToneKey = 8,         // key tone of the current DTMF event
  kToneOnce = 16,       // modifier: play once instead of looping
  kToneStop = 32,
  kToneReloadMelody = 64,
  kToneReopenOutput = 128,
  kToneAlert = 256,     // chat message alert
  kToneKeyOnce = kToneKey | kToneOnce,      // 24
  kToneAlertOnce = kToneAlert | kToneOnce,  // 272
};

// Stores the request (the last one wins) and wakes the tone thread. Cheap and
// never blocks; a repeat of the request already stored is ignored unless it
// rings, alerts or sounds a key.
void RequestTone(int request);
// True while the chat message alert sounds (it is not cut short by ending a call).
bool ToneAlertPlaying();

}  // namespace zolu
