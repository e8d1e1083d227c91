// Ring melodies and the call-progress tones, rendered into 16-bit samples at
// 8000 Hz.
//
// Notation: an optional tempo "*N*" (quarter notes per minute, 40..200, else
// 120), then notes and pauses separated by one character (normally a comma).
// A note is [octave 1-9] letter A-G [b] [(value)] [[amplitude]]: the octave
// carries over (5 at first, 4 when the text starts with a letter), the value n
// makes notes 1/n long and carries over (0.5 s before the first value), the
// amplitude 1..127 carries over (50 at first; other values are ignored). "P"
// is a sixteenth pause, "P(n)" a pause of 1/n.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kMelodyBufferBytes = 320000;  // 20 s
constexpr int kToneBufferBytes = 48000;     // 3 s
// Every note rings on this many bytes into whatever follows.
constexpr int kNoteTailBytes = 5000;

// Used whenever the configured melody cannot be rendered.
constexpr const char* kFallbackMelody = "3C(16),Db,D,Eb,E,P";

// Clears the buffer (size bytes) and renders the melody. The rendered length
// in bytes, or 0 when the text is not a valid melody or does not fit.
int RenderMelody(int16_t* buffer, int size, const char* text);
// RenderMelody, else the fallback melody (the text is replaced by it when
// text is writable and textSize is large enough).
int RenderMelodyOrFallback(int16_t* buffer, int size, char* text, int textSize);

// Adds one note of semitone s (69 is A4, 440 Hz) over bytes bytes from byte
// offset start: a short swell, the amplitude, and a fade over the last 5000
// bytes. Samples add to what is there.
void RenderNote(int16_t* buffer, int semitone, int amplitude, int start, int bytes);

// 3-second tone buffers (kToneBufferBytes): busy is 420 Hz, 0.5 s on and off;
// ringback is 384 + 416 Hz, 1 s on and 2 s off.
void RenderBusyTone(int16_t* buffer);
void RenderRingbackTone(int16_t* buffer);

}  // namespace zolu
