// The hum with a little noise that a call's ring plays where no packet has
// filled it: far below speech, but enough that the line never sounds dead.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kBackgroundSamples = 32000;

// The 32000 samples, computed on first use and never changed; call it once at
// engine start so no playout thread pays for it.
const int16_t* PlayoutBackground();

}  // namespace zolu
