#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/melody.h"
#include "unit/platform/audio/audio_test_support.h"

namespace zolu {
namespace {

std::vector<int16_t> Render(const char* text, int size = kMelodyBufferBytes, int* length = nullptr) {
  std::vector<int16_t> b(static_cast<size_t>(size) / 2, 77);
  int n = RenderMelody(b.data(), size, text);
  if (length) *length = n;
  return b;
}

int Length(const char* text, int size = kMelodyBufferBytes) {
  int n = -1;
  Render(text, size, &n);
  return n;
}

// Frequency from the zero crossings of samples [from, to).
double Frequency(const int16_t* s, int from, int to) {
  int crossings = 0, first = -1, last = -1;
  for (int i = from + 1; i < to; ++i) {
    if ((s[i - 1] < 0) != (s[i] < 0)) {
      if (first < 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / 2.0 * 8000.0 / (last - first);
}

int Peak(const int16_t* s, int from, int to) {
  int p = 0;
  for (int i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(s[i])));
  return p;
}

TEST(RenderMelody, LengthsAndTempo) {
  struct Case {
    const char* text;
    int length;
  } cases[] = {
      {"4A(4)", 13000},           // 8000 bytes of a quarter note at 120 plus the 5000-byte tail
      {"*60*4A(4)", 21000},
      {"*300*4A(4)", 13000},      // out of range: 120
      {"*39*4A(4)", 13000},
      {"*40*4A(4)", 29000},
      {"*200*4A(4)", 9800},
      {"**4A(4)", 13000},
      {"*120", 0},                // no closing asterisk
      {"*120*", 0},               // nothing to play
      {"", 0},
      {"A", 13000},               // 0.5 s before any note value, whatever the tempo
      {"*60*A", 13000},
      {"3C(16),Db,D,Eb,E,P", 17000},
      {"4A(4),P", 15000},
      {"4A(4),P(2)", 29000},
      {"*41*P,A", 5854 + 13000},  // 960000/41/4 = 5853, kept even
      {"4A(3)", 10666 + 5000},
      {"*70*4A(3)", 18286 + 5000},  // 3840000/70/3 = 18285, rounded up to even
      {"H", 0},
      {"4H", 0},
      {"0A", 0},
      {"4A(0)", 0},
      {"P(0)", 0},
      {"4A(4", 0},
      {"4A[50", 0},
      {" A", 0},
      {"4P", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Length(c.text), c.length) << '"' << c.text << '"';
}

TEST(RenderMelody, OctaveRules) {
  std::vector<int16_t> a = Render("A");
  EXPECT_NEAR(Frequency(a.data(), 100, 3900), 440.0, 2.0);
  std::vector<int16_t> tempoA = Render("*120*A");
  EXPECT_NEAR(Frequency(tempoA.data(), 100, 3900), 880.0, 3.0);
  std::vector<int16_t> middleC = Render("4C");
  EXPECT_NEAR(Frequency(middleC.data(), 100, 3900), 261.63, 2.0);
  // A flat C is the B below it, to the sample.
  std::vector<int16_t> cFlat = Render("4Cb");
  std::vector<int16_t> b3 = Render("3B");
  EXPECT_EQ(cFlat, b3);
  EXPECT_NEAR(Frequency(cFlat.data(), 100, 3900), 246.94, 2.0);
  // Without a digit the previous note's octave carries on.
  EXPECT_EQ(Render("6C,A"), Render("6C,6A"));
  EXPECT_EQ(Render("*100*C"), Render("*100*5C"));
}

TEST(RenderMelody, AmplitudeCarriesAndOutOfRangeIsIgnored) {
  std::vector<int16_t> plain = Render("4A");
  EXPECT_EQ(Render("4A[200]"), plain);
  EXPECT_EQ(Render("4A[0]"), plain);
  EXPECT_NEAR(Peak(plain.data(), 100, 3900), 50 * 256, 40);
  std::vector<int16_t> loud = Render("4A[100]");
  EXPECT_NEAR(Peak(loud.data(), 100, 3900), 100 * 256, 80);
  // The amplitude stays in force for the next note.
  std::vector<int16_t> two = Render("4A[100],P(1),A");
  EXPECT_NEAR(Peak(two.data(), 4000 + 16000 + 3000, 4000 + 16000 + 3900), 100 * 256, 80);
}

TEST(RenderMelody, NoteShapeTailAndPause) {
  int length = 0;
  std::vector<int16_t> s = Render("4A(4),P", kMelodyBufferBytes, &length);
  ASSERT_EQ(length, 15000);
  // Swell over the first 40 samples, full level after, a fading tail.
  EXPECT_LT(Peak(s.data(), 0, 20), 256 * 8);
  EXPECT_GT(Peak(s.data(), 3000, 4000), 12000);
  EXPECT_LT(Peak(s.data(), 6000, 6500), Peak(s.data(), 4000, 4500) / 4);
  // The pause silences the bytes after the tail; the rest of the buffer is clear.
  EXPECT_EQ(Peak(s.data(), 6500, s.size()), 0);
  // The first note's tail overlaps the second note and adds to it.
  std::vector<int16_t> two = Render("4A(4),4A(4)");
  std::vector<int16_t> one = Render("4A(4)");
  EXPECT_NE(two[4100], one[4100]);
  EXPECT_EQ(two[3999], one[3999]);
}

TEST(RenderMelody, BufferLimit) {
  struct Case {
    const char* text;
    int size;
    int length;
  } cases[] = {
      {"4A(4),A", 21002, 21000},
      {"4A(4),A", 21000, 0},  // 8000 + 8000 + 5000 reaches the size
      {"4A(4),P(4)", 21000, 0},
      {"4A(4),P(4)", 21002, 21000},
      // Nine whole notes fit the 20-second buffer, a tenth does not.
      {"A(1),A,A,A,A,A,A,A,A", kMelodyBufferBytes, 9 * 32000 + 5000},
      {"A(1),A,A,A,A,A,A,A,A,A", kMelodyBufferBytes, 0},
      {"A(1),A,A,A,A,A,A,A,A,P(2),P(4),P(4)", kMelodyBufferBytes, 0},
      {"A(1),A,A,A,A,A,A,A,A,P(2),P(4)", kMelodyBufferBytes, 317000},
  };
  for (const Case& c : cases) EXPECT_EQ(Length(c.text, c.size), c.length) << c.text << " in " << c.size;
}

TEST(RenderMelody, FallbackReplacesAnInvalidText) {
  std::vector<int16_t> b(kMelodyBufferBytes / 2);
  char text[64] = "4H(4)";
  EXPECT_EQ(RenderMelodyOrFallback(b.data(), kMelodyBufferBytes, text, sizeof text), 17000);
  EXPECT_STREQ(text, kFallbackMelody);
  std::strcpy(text, "4A(4)");
  EXPECT_EQ(RenderMelodyOrFallback(b.data(), kMelodyBufferBytes, text, sizeof text), 13000);
  EXPECT_STREQ(text, "4A(4)");
}

TEST(RenderMelody, DefaultMelodies) {
  EXPECT_EQ(Length("8C(32),Db,D,Eb,E"), 5 * 1000 + 5000);
  EXPECT_EQ(Length(kFallbackMelody), 17000);
  std::vector<int16_t> high = Render("8C(32)");
  // C8 (4186 Hz) lies above half the sample rate: it sounds as 8000 - 4186 Hz.
  EXPECT_NEAR(Frequency(high.data(), 100, 490), 3814.0, 30.0);
}

TEST(Tones, BusyBursts) {
  std::vector<int16_t> s(kToneBufferBytes / 2);
  RenderBusyTone(s.data());
  for (int burst = 0; burst < 3; ++burst) {
    int on = burst * 8000;
    EXPECT_NEAR(Frequency(s.data(), on + 100, on + 3900), 420.0, 3.0) << burst;
    EXPECT_NEAR(Peak(s.data(), on + 100, on + 3900), 30 * 256, 30) << burst;
    EXPECT_EQ(Peak(s.data(), on + 4000, on + 8000), 0) << burst;
  }
  EXPECT_LE(Peak(s.data(), 0, s.size()), 30 * 256);
}

TEST(Tones, RingbackBurst) {
  std::vector<int16_t> s(kToneBufferBytes / 2);
  RenderRingbackTone(s.data());
  EXPECT_GT(Peak(s.data(), 100, 7900), 12000);
  EXPECT_LE(Peak(s.data(), 0, 8000), 50 * 256);
  EXPECT_EQ(Peak(s.data(), 8000, s.size()), 0);
  // Two components, 384 and 416 Hz, and nothing at 400 Hz between them.
  double low = test::ToneAmplitude(s.data(), 8000, 384, 8000);
  double high = test::ToneAmplitude(s.data(), 8000, 416, 8000);
  EXPECT_GT(low, 10 * test::ToneAmplitude(s.data(), 8000, 400, 8000));
  EXPECT_NEAR(low / high, 1.0, 0.1);
}

}  // namespace
}  // namespace zolu
