// The tone thread's request word: engine and window threads post what should
// sound; the tone thread picks it up.
#pragma once

namespace zolu {

enum ToneRequest : int {
  kToneNone = 0,
  kToneRing = 4,
  kToneStop = 32,
  kToneReopenOutput = 128,
};

void RequestTone(int request);
// True while the chat message alert sounds (it is not cut short by ending a call).
bool ToneAlertPlaying();

}  // namespace zolu
