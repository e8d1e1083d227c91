// What plays where a packet was lost: the last chunk's waveform carried on and
// faded out, instead of the pause background (a low hum) cutting into speech.
#pragma once
#include <cstdint>

namespace zolu {

// The length of one concealment: one packet's worth.
constexpr int kConcealSamples = 320;

// From the last `count` decoded samples (at least 2 pitch periods' worth is
// best): the waveform repeated at its strongest period in the 2.5-20 ms range,
// so the join is smooth, fading linearly to silence over kConcealSamples,
// written to out. Fewer than 40 samples give silence.
void ConcealAfter(const int16_t* last, int count, int16_t* out);

}  // namespace zolu
