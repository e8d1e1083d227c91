/*
 * Synthesizes ring melodies and call tones as 16-bit samples at 8000 per second. RenderMelody
 * reads a text from left to right, with octave, length and amplitude carrying over from note to
 * note, and mixes each note into the buffer through RenderNote. Positions and lengths count bytes
 * and are kept even. A melody that is malformed or too long yields 0, which makes
 * RenderMelodyOrFallback use the built-in one.
 */
#include "media/melody.h"

#include <cmath>
#include <cstring>

namespace zolu {

namespace {

int16_t Saturate(int v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

bool IsNoteLetter(char c) { return c >= 'A' && c <= 'G'; }

int RoundUpEven(int v) { return v + (v & 1); }

// Digits up to the closing character; -1 when the closing character is missing.
int ReadNumber(const char** cursor, char close) {
  const char* c = *cursor;
  long n = 0;
  while (*c >= '0' && *c <= '9') {
    // Further digits are skipped once n reaches 100000000, so the result is at most 999999999 and
    // fits an int. No digits at all gives 0.
    if (n < 100000000) n = n * 10 + (*c - '0');
    ++c;
  }
  if (*c != close) return -1;
  *cursor = c + 1;
  return static_cast<int>(n);
}

// Semitones above C, the start of each octave.
constexpr int kLetterOffset[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G

}  // namespace

void RenderNote(int16_t* buffer, int semitone, int amplitude, int start, int bytes) {
  // The constant is the step per sample for 13.75 Hz at semitone 9. Semitone 69 lies five octaves
  // higher, giving 32 times that, or 440 Hz.
  const float step = std::pow(2.0f, static_cast<float>(semitone - 9) / 12.0f) * 0.0107992245f;
  const float a = static_cast<float>(amplitude);
  const int count = bytes / 2;
  const int fadeFrom = count - kNoteTailBytes / 2;
  int16_t* out = buffer + start / 2;
  float phase = 0.0f;
  float factor = 1.0f;
  for (int i = 0; i < count; ++i) {
    phase += step;
    if (i < 40) {
      // The rise avoids a click: at amplitude 50, forty steps bring factor to about 45, and sample
      // 40 sets it to 50.
      if (a > factor) factor *= 1.1f;
    } else if (i >= fadeFrom) {
      factor *= 0.998004f;
    } else {
      factor = a;
    }
    // Overlapping notes add up; saturate rather than wrap into a click.
    out[i] = Saturate(out[i] + static_cast<int>(std::trunc(factor * std::sin(phase) * 256.0f)));
  }
}

// Returns the bytes used, or 0 on failure, when notes already rendered stay in the buffer.
int RenderMelody(int16_t* buffer, int size, const char* text) {
  if (!buffer || size <= 0 || !text) return 0;
  std::memset(buffer, 0, static_cast<size_t>(size) & ~static_cast<size_t>(1));
  const char* c = text;
  int tempo = 120;
  if (*c == '*') {
    ++c;
    int n = ReadNumber(&c, '*');
    if (n < 0) return 0;
    tempo = n >= 40 && n <= 200 ? n : 120;
  }
  // Judged by the very first character, so "A" starts in octave 4 but "*120*A" in octave 5.
  int octave = IsNoteLetter(text[0]) ? 4 : 5;
  // A quarter note at tempo 120: 4000 samples, or half a second.
  int length = 8000;
  int amplitude = 50;
  int p = 0;
  int items = 0;
  while (*c) {
    if (*c == 'P') {
      ++c;
      int pause = 960000 / tempo / 4;
      if (*c == '(') {
        ++c;
        int n = ReadNumber(&c, ')');
        if (n <= 0) return 0;
        // A whole note lasts 3840000 bytes at tempo 1, being 4 beats of 60 seconds at 16000 bytes
        // each. At tempo 120, n = 4 gives 8000.
        pause = 3840000 / tempo / n;
      }
      // Kept even so the following notes stay on whole samples.
      pause = RoundUpEven(pause);
      if (p + pause + kNoteTailBytes >= size) return 0;
      // Clearing starts after the tail, so the previous note can fade out into the pause.
      std::memset(reinterpret_cast<uint8_t*>(buffer) + p + kNoteTailBytes, 0, static_cast<size_t>(pause));
      p += pause;
    } else {
      if (*c >= '0' && *c <= '9') {
        if (*c == '0') return 0;
        octave = *c - '0';
        ++c;
      }
      if (!IsNoteLetter(*c)) return 0;
      int offset = kLetterOffset[*c - 'A'];
      ++c;
      int flat = 0;
      if (*c == 'b') {
        flat = 1;
        ++c;
      }
      if (*c == '(') {
        ++c;
        int n = ReadNumber(&c, ')');
        if (n <= 0) return 0;
        length = RoundUpEven(3840000 / tempo / n);
      }
      if (*c == '[') {
        ++c;
        int v = ReadNumber(&c, ']');
        if (v < 0) return 0;
        if (v >= 1 && v <= 127) amplitude = v;
      }
      if (p + length + kNoteTailBytes >= size) return 0;
      // Octave 4 with A gives 12 * 5 + 9 = 69. The extra tail overlaps the start of the next note,
      // as p advances by length alone.
      RenderNote(buffer, 12 * (octave + 1) + offset - flat, amplitude, p, length + kNoteTailBytes);
      p += length;
    }
    ++items;
    // Whatever character stands here is skipped unchecked; the test keeps the cursor from passing
    // the terminator.
    if (*c) ++c;  // the separator
  }
  // A text without a single note or pause would ring in silence.
  if (items == 0) return 0;
  return p + kNoteTailBytes;
}

int RenderMelodyOrFallback(int16_t* buffer, int size, char* text, int textSize) {
  int length = RenderMelody(buffer, size, text);
  if (length > 0) return length;
  int fallbackLength = static_cast<int>(std::strlen(kFallbackMelody));
  // The caller's text is replaced only when the fallback fits with its terminator, so it then
  // names the melody that is played.
  if (text && textSize > fallbackLength) std::memcpy(text, kFallbackMelody, static_cast<size_t>(fallbackLength) + 1);
  return RenderMelody(buffer, size, kFallbackMelody);
}

namespace {

// Both lengths are in bytes. The phases run on from burst to burst.
void RenderBursts(int16_t* buffer, int burst, int gap, float amplitude, float f1, float f2) {
  std::memset(buffer, 0, kToneBufferBytes);
  float factor = 2.0f;
  float phase1 = 0.0f, phase2 = 0.0f;
  const float step1 = f1 * 0.000785375f;
  const float step2 = f2 * 0.000785375f;
  for (int start = 0; start < kToneBufferBytes; start += burst + gap) {
    int count = (kToneBufferBytes - start < burst ? kToneBufferBytes - start : burst) / 2;
    int16_t* out = buffer + start / 2;
    for (int i = 0; i < count; ++i) {
      phase1 += step1;
      phase2 += step2;
      // From 2, factor passes 30 at the thirtieth step and is capped. The closing fade undoes
      // fifty such steps, so the next burst rises to about full level again.
      if (i < 50)
        factor *= 1.1f;
      else if (i >= count - 50)
        factor *= 0.9090909f;
      else
        factor = amplitude;
      if (factor > amplitude) factor = amplitude;
      if (f2 == 0.0f) {
        out[i] = static_cast<int16_t>(std::trunc(factor * std::sin(phase1) * 256.0f));
      } else {
        // At amplitude 50 the sum peaks at 25600, which fits 16 bits before it is halved.
        int16_t both = static_cast<int16_t>(
            std::trunc(factor * std::sin(phase1) * 256.0f + factor * std::sin(phase2) * 256.0f));
        out[i] = static_cast<int16_t>(both / 2);
      }
    }
  }
}

}  // namespace

// Half a second on and half a second off, at 16000 bytes a second.
void RenderBusyTone(int16_t* buffer) { RenderBursts(buffer, 8000, 8000, 30.0f, 420.0f, 0.0f); }

// One second on and two seconds off, with two mixed frequencies.
void RenderRingbackTone(int16_t* buffer) { RenderBursts(buffer, 16000, 32000, 50.0f, 384.0f, 416.0f); }

}  // namespace zolu
