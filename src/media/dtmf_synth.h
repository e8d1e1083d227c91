// Renders a telephone event (0-9, 10 '*', 11 '#') as a pair of sines.
#pragma once
#include <cstdint>

namespace zolu {

// Writes byteCount / 2 samples. The tone swells over its first 80 samples up
// to the amplitude; with endFlag its last 80 samples fade out. Result 0, or -1
// for an event outside 0..11 (nothing written).
int SynthesizeDtmf(int event, int amplitude, int16_t* out, int byteCount, int endFlag, int sampleRate);

}  // namespace zolu
