// Payload encoding and decoding: the length rules, G.711 against the ITU
// tables, the RODAZ-OVO wire frame, the GSM glue and the shared encode cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
}

#include "engine/phone_engine.h"
#include "media/g711.h"
#include "media/g729_codec.h"
#include "media/gsm_codec.h"
#include "media/payload_codec.h"
#include "media/telephone_event.h"

namespace zolu {
namespace {

// Samples a sine at 8000 Hz. The offset shifts the phase by whole samples, so a later piece can
// continue an earlier one; the cast drops the fraction, towards zero.
std::vector<int16_t> Tone(int samples, double hz, double level, int offset = 0) {
  std::vector<int16_t> pcm(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i)
    pcm[static_cast<size_t>(i)] = static_cast<int16_t>(level * std::sin(2 * M_PI * hz * (i + offset) / 8000.0));
  return pcm;
}

// One set of decoder states and one output buffer serve all Decode calls of a test, so codec
// history and old samples carry over from call to call. The states start out null and the buffer
// starts as zeros.
class PayloadTest : public testing::Test {
 protected:
  // Runs after a test has already released its states as well, so the release has to cope with
  // null pointers.
  void TearDown() override { ReleasePlayoutCodecs(&codecs_); }
  // Gives the sample count, or -1 for a refused payload, and leaves the audio in out_. The count
  // is not always the end of what was written: an unfinished telephone event sounds on beyond it.
  int Decode(int payload, const std::vector<uint8_t>& data) {
    return DecodePayload(payload, data.data(), static_cast<int>(data.size()), &codecs_, out_.data());
  }
  PlayoutCodecs codecs_{};
  std::vector<int16_t> out_ = std::vector<int16_t>(kDecodeLimit);
};

// Packs whatever it is given, also event 255 or a zero duration, so that the refusals in the tests
// come from the decoder and not from the composer.
std::vector<uint8_t> Event(int event, int end, uint32_t duration) {
  std::vector<uint8_t> bytes(4);
  ComposeTelephoneEvent(event, end, duration, bytes.data());
  return bytes;
}

// Frame codecs take whole frames only, and the decoded length must stay below 16000 samples. For
// payload 3, 99 frames of 33 bytes make 99 * 160 = 15840 and pass, while 100 frames make 16000 and
// are refused. G.711 has one sample per byte, so 15999 bytes are its limit. Payloads 13 and 19
// accept exactly one byte and yield 0 samples, which is a success and differs from -1.
TEST_F(PayloadTest, LengthRules) {
  struct Case {
    int payload;
    std::vector<uint8_t> data;
    int expected;  // samples, or -1 refused
  } cases[] = {
      {3, std::vector<uint8_t>(66, 0xD0), 320},
      {3, std::vector<uint8_t>(65, 0xD0), -1},
      {3, std::vector<uint8_t>(33, 0xD0), 160},
      {3, std::vector<uint8_t>(33 * 99, 0xD0), 15840},
      {3, std::vector<uint8_t>(33 * 100, 0xD0), -1},
      {3, {}, -1},
      {120, std::vector<uint8_t>(72), 320},
      {120, std::vector<uint8_t>(80), -1},
      {120, std::vector<uint8_t>(18), 80},
      {120, std::vector<uint8_t>(18 * 199), 15920},
      {120, std::vector<uint8_t>(18 * 200), -1},
      {0, std::vector<uint8_t>(15999, 0xFF), 15999},
      {0, std::vector<uint8_t>(16000, 0xFF), -1},
      {8, std::vector<uint8_t>(320, 0xD5), 320},
      {8, std::vector<uint8_t>(15999, 0xD5), 15999},
      {8, std::vector<uint8_t>(16000, 0xD5), -1},
      {0, {}, -1},
      {13, {70}, 0},
      {19, {70}, 0},
      {13, {70, 0}, -1},
      {13, {}, -1},
      {19, {70, 0}, -1},
      {101, Event(5, 0, 320), 320},
      {101, Event(11, 1, 15999), 15999},
      {101, Event(0, 0, 0), -1},
      {101, Event(0, 0, 16000), -1},
      {101, Event(12, 0, 320), -1},
      {101, Event(255, 0, 320), -1},
      {101, {1, 10, 1}, -1},
      {101, {1, 10, 1, 64, 0}, -1},
      {18, std::vector<uint8_t>(40), 320},
      {18, std::vector<uint8_t>(10), 80},
      {18, std::vector<uint8_t>(10 * 199), 15920},
      {18, std::vector<uint8_t>(10 * 200), -1},
      {18, std::vector<uint8_t>(22), -1},  // an Annex B noise frame: not negotiated
      {18, std::vector<uint8_t>(72), -1},  // our own wire frames are no plain frames
      {18, {}, -1},
      {4, std::vector<uint8_t>(24), -1},
      {96, std::vector<uint8_t>(160), -1},
      {-1, std::vector<uint8_t>(160), -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decode(c.payload, c.data), c.expected) << "payload " << c.payload << " length " << c.data.size();
}

// The pointer is valid and only the length is wrong. A check of the upper limit alone would let
// -12 through for G.711, where bytes and samples are the same number.
TEST_F(PayloadTest, NegativeLengthIsRefused) {
  uint8_t byte = 0;
  for (int payload : {0, 3, 8, 13, 101, 120})
    EXPECT_EQ(DecodePayload(payload, &byte, -12, &codecs_, out_.data()), -1) << payload;
}

// G.711 needs no state, so payload 0 must leave both pointers null. Release sets them back to
// null, which lets the same struct start again with fresh decoders.
TEST_F(PayloadTest, DecoderStatesAreCreatedOnTheFirstPacketOfTheirPayload) {
  EXPECT_EQ(codecs_.gsm, nullptr);
  EXPECT_EQ(codecs_.g729, nullptr);
  Decode(0, std::vector<uint8_t>(320, 0xFF));
  Decode(3, std::vector<uint8_t>(65));  // refused before any state is needed
  EXPECT_EQ(codecs_.gsm, nullptr);
  Decode(3, std::vector<uint8_t>(66, 0xD0));
  EXPECT_NE(codecs_.gsm, nullptr);
  EXPECT_EQ(codecs_.g729, nullptr);
  Decode(120, std::vector<uint8_t>(72));
  EXPECT_NE(codecs_.g729, nullptr);
  ReleasePlayoutCodecs(&codecs_);
  EXPECT_EQ(codecs_.gsm, nullptr);
  EXPECT_EQ(codecs_.g729, nullptr);
}

// The duration goes out high byte first: 2240 is 0x08C0. The end flag is the top bit of the second
// byte, which turns its 10 into 0x8A. Reading accepts exactly four bytes, no fewer and no more.
TEST(TelephoneEventTest, WireBytes) {
  uint8_t b[4];
  ASSERT_EQ(ComposeTelephoneEvent(11, 0, 2240, b), 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{11, 10, 0x08, 0xC0}));
  ComposeTelephoneEvent(0, 1, 320, b);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0, 0x8A, 0x01, 0x40}));
  TelephoneEvent e{};
  ASSERT_EQ(ReadTelephoneEvent(b, 4, &e), 0);
  EXPECT_EQ(e.event, 0);
  EXPECT_EQ(e.end, 1);
  EXPECT_EQ(e.duration, 320u);
  EXPECT_EQ(ReadTelephoneEvent(b, 3, &e), -1);
  EXPECT_EQ(ReadTelephoneEvent(b, 5, &e), -1);
}

// 2240 samples are 280 ms, or seven chunks of 320. The lower bound proves that a tone is there,
// the upper one that the rendered tone keeps well clear of the 16-bit limit.
TEST_F(PayloadTest, TelephoneEventIsRenderedForItsFullDuration) {
  ASSERT_EQ(Decode(101, Event(0, 1, 2240)), 2240);
  int peak = 0;
  for (int i = 0; i < 2240; ++i) peak = std::max(peak, std::abs(static_cast<int>(out_[static_cast<size_t>(i)])));
  EXPECT_GT(peak, 10000);
  EXPECT_LT(peak, 15360);
}

// A report before the end covers the key up to the chunk being sent: the tone
// goes on one chunk further, so the cursor never meets silence between two
// reports. The end report stops where it says.
TEST_F(PayloadTest, TelephoneEventSoundsOnUntilTheNextReport) {
  // Largest magnitude in the half-open range from..to of the last decoded output.
  auto peak = [this](int from, int to) {
    int p = 0;
    for (int i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(out_[static_cast<size_t>(i)])));
    return p;
  };
  // Zeros make untouched samples recognisable: whatever the decoder did not write reads as a peak
  // of 0.
  std::fill(out_.begin(), out_.end(), 0);
  // The return value covers the reported 640 samples only; the extra chunk at 640 to 959 is
  // written but not counted, and from 960 on nothing is written.
  ASSERT_EQ(Decode(101, Event(5, 0, 640)), 640);
  EXPECT_GT(peak(640, 960), 10000);
  EXPECT_EQ(peak(960, 1280), 0);
  // The 960 samples kept here include the run-on chunk. The next report renders the key again from
  // its start, so it must reproduce them exactly, or a listener would hear a jump where playout
  // has already reached.
  std::vector<int16_t> first(out_.begin(), out_.begin() + 960);
  ASSERT_EQ(Decode(101, Event(5, 0, 960)), 960);
  EXPECT_EQ(std::vector<int16_t>(out_.begin(), out_.begin() + 960), first);  // the same tone, written over
  // The report before this one sounded on up to sample 1280. Without clearing, those leftovers
  // would look like a run-on of the end report.
  std::fill(out_.begin(), out_.end(), 0);
  ASSERT_EQ(Decode(101, Event(5, 1, 960)), 960);
  EXPECT_EQ(peak(960, 1280), 0);
  ASSERT_EQ(Decode(101, Event(5, 0, 15999)), 15999);  // no further than the buffer
}

// G.711 reconstruction values for some codes, from the recommendation's tables
// (given there in 13- and 14-bit units; here scaled to 16 bits).
TEST(G711Test, ItuSpotValues) {
  struct Spot {
    uint8_t code;
    int16_t linear;
  };
  // µ-law codes are stored inverted. 0xEF inverts to 0x10, segment 1 and step 0, which gives (132
  // << 1) - 132 = 132. A set top bit in the stored code means positive, so 0x80 is the largest
  // positive value and 0x00 the largest negative one.
  const Spot ulaw[] = {{0x00, -32124}, {0x80, 32124}, {0x7F, 0}, {0xFF, 0},  {0x7E, -8},
                       {0xFE, 8},      {0xF0, 120},   {0xEF, 132}, {0xE0, 372}, {0x8F, 16764},
                       {0x70, -120},   {0x0F, -16764}};
  for (const Spot& s : ulaw) EXPECT_EQ(UlawToLinear(s.code), s.linear) << std::hex << int(s.code);
  // A-law codes are stored XORed with 0x55. 0xC5 becomes 0x90: positive, segment 1, step 0, value
  // 264. This law has no zero; the values nearest to it are 8 and -8.
  const Spot alaw[] = {{0xD5, 8},     {0x55, -8},     {0xAA, 32256}, {0x2A, -32256}, {0xD4, 24},
                       {0xC5, 264},   {0xC4, 280},    {0xF5, 528},   {0xA5, 16896},  {0x25, -16896}};
  for (const Spot& s : alaw) EXPECT_EQ(AlawToLinear(s.code), s.linear) << std::hex << int(s.code);

  // The sign survives even where the magnitude rounds to nothing: 0 and -1 take different codes in
  // both laws. -32768 has no positive counterpart in 16 bits and must still end on the largest
  // negative code.
  EXPECT_EQ(LinearToUlaw(0), 0xFF);
  EXPECT_EQ(LinearToUlaw(-1), 0x7F);
  EXPECT_EQ(LinearToUlaw(32767), 0x80);
  EXPECT_EQ(LinearToUlaw(-32768), 0x00);
  EXPECT_EQ(LinearToAlaw(0), 0xD5);
  EXPECT_EQ(LinearToAlaw(-1), 0x55);
  EXPECT_EQ(LinearToAlaw(32767), 0xAA);
  EXPECT_EQ(LinearToAlaw(-32768), 0x2A);
}

// The 256 reconstruction values of each law as an independent coder (sox,
// "sox -D -t raw -e u-law -b 8 codes -t raw -e signed -b 16 out" over the codes
// 0..255) writes them: 16-bit little-endian.
TEST(G711Test, AllCodesMatchAnIndependentDecoder) {
  for (const char* law : {"ulaw", "alaw"}) {
    std::string path = std::string(ZOLU_FIXTURES) + "/media/" + law + "_256_decoded.s16";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    uint8_t bytes[512];
    ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, f), sizeof bytes);
    std::fclose(f);
    for (int code = 0; code < 256; ++code) {
      // The bytes are joined as int, giving 0 to 65535, and the cast then brings back the sign:
      // 0x84 and 0x82 make 0x8284, which is -32124.
      int16_t expected = static_cast<int16_t>(bytes[2 * code] | bytes[2 * code + 1] << 8);
      int16_t ours = law[0] == 'u' ? UlawToLinear(static_cast<uint8_t>(code)) : AlawToLinear(static_cast<uint8_t>(code));
      EXPECT_EQ(ours, expected) << law << " code " << code;
    }
  }
}

TEST(G711Test, EveryCodeRoundTrips) {
  for (int code = 0; code < 256; ++code) {
    uint8_t c = static_cast<uint8_t>(code);
    EXPECT_EQ(LinearToAlaw(AlawToLinear(c)), c) << code;
    // µ-law has two zeros; the negative one comes back as the positive one.
    EXPECT_EQ(LinearToUlaw(UlawToLinear(c)), c == 0x7F ? 0xFF : c) << code;
  }
}

// Every 16-bit sample lands on the reconstruction value of its own step: the
// error stays within half a step of that segment (the top step clips).
TEST(G711Test, QuantisationErrorWithinHalfAStep) {
  // The counter is an int because a 16-bit one could never pass 32767 and the loop would not end.
  for (int x = -32768; x <= 32767; ++x) {
    int16_t s = static_cast<int16_t>(x);
    int ue = std::abs(UlawToLinear(LinearToUlaw(s)) - x);
    // Inverting the code brings the segment number into bits 4 to 6. The step doubles with each
    // segment, from 8 in segment 0 to 1024 in segment 7.
    int useg = (~LinearToUlaw(s) >> 4) & 7;
    int ustep = 8 << useg;
    // 32124 is the highest µ-law value. Above it the error only grows, to 643 at 32767, more than
    // the half step of 512 plus 3 that is allowed.
    if (std::abs(x) < 32124) {
      ASSERT_LE(ue, ustep / 2 + 3) << x;
    }
    int ae = std::abs(AlawToLinear(LinearToAlaw(s)) - x);
    int aseg = ((LinearToAlaw(s) ^ 0x55) >> 4) & 7;
    // The two lowest A-law segments share a step of 16; from segment 2 on it doubles, up to 1024
    // in segment 7.
    int astep = aseg == 0 ? 16 : 16 << (aseg - 1);
    if (std::abs(x) < 32256) {
      ASSERT_LE(ae, astep / 2) << x;
    }
  }
}

// Compares decoded values, since the codes themselves do not rise with the signal. The stride of 7
// is finer than the smallest step of either law, 8 and 16, and the start of -40000 lies below
// anything a decoder can return.
TEST(G711Test, CodesAreMonotonic) {
  int lastU = -40000, lastA = -40000;
  for (int x = -32768; x <= 32767; x += 7) {
    int u = UlawToLinear(LinearToUlaw(static_cast<int16_t>(x)));
    int a = AlawToLinear(LinearToAlaw(static_cast<int16_t>(x)));
    ASSERT_GE(u, lastU);
    ASSERT_GE(a, lastA);
    lastU = u;
    lastA = a;
  }
}

// Bytes 4 to 6 and 11 to 13 of each 18-byte wire frame lie between the three data words.
// Overwriting them must leave the decoded samples identical.
TEST(G729WireTest, IgnoredBytesDoNotChangeTheAudio) {
  std::vector<int16_t> pcm = Tone(800, 440, 8000);
  void* encoder = CreateG729Encoder();
  ASSERT_NE(encoder, nullptr);
  std::vector<uint8_t> wire(10 * kG729WireBytes);
  for (int i = 0; i < 10; ++i) {
    uint8_t frame[kG729FrameBytes];
    G729EncodeFrame(encoder, pcm.data() + i * 80, frame);
    ScrambleWireFrame(frame, wire.data() + i * kG729WireBytes);
  }
  ReleaseG729Encoder(encoder);
  std::vector<uint8_t> garbled = wire;
  // A fixed seed gives the same garbling on every run. The upper bits are used because the low
  // bits of such a generator repeat after short cycles.
  uint32_t noise = 0x12345678u;
  for (int i = 0; i < 10; ++i)
    for (int b : {4, 5, 6, 11, 12, 13}) {
      noise = noise * 1103515245u + 12345u;
      garbled[static_cast<size_t>(i * kG729WireBytes + b)] = static_cast<uint8_t>(noise >> 16);
    }
  ASSERT_NE(garbled, wire);
  // Each stream needs its own decoder. G.729 decoding depends on the frames before, so a shared
  // state would make the outputs differ even for equal bytes.
  PlayoutCodecs a{}, b{};
  std::vector<int16_t> outA(kDecodeLimit), outB(kDecodeLimit);
  ASSERT_EQ(DecodePayload(120, wire.data(), static_cast<int>(wire.size()), &a, outA.data()), 800);
  ASSERT_EQ(DecodePayload(120, garbled.data(), static_cast<int>(garbled.size()), &b, outB.data()), 800);
  EXPECT_TRUE(std::equal(outA.begin(), outA.begin() + 800, outB.begin()));
  double energy = 0;
  for (int i = 0; i < 800; ++i) energy += outA[static_cast<size_t>(i)] * double(outA[static_cast<size_t>(i)]);
  EXPECT_GT(energy, 800.0 * 1000 * 1000);  // a real tone came through, not silence
  ReleasePlayoutCodecs(&a);
  ReleasePlayoutCodecs(&b);
}

// The ten bytes are read as little-endian words of 4, 4 and 2 bytes, the last one extended with
// zeros. Each has its constant added and goes to offset 0, 7 or 14, and the gaps hold three bytes
// derived from the word before them.
TEST(G729WireTest, LayoutOfTheWireFrame) {
  const uint8_t frame[10] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  uint8_t wire[18];
  ScrambleWireFrame(frame, wire);
  auto le = [&](int at) {
    return uint32_t(wire[at]) | uint32_t(wire[at + 1]) << 8 | uint32_t(wire[at + 2]) << 16 | uint32_t(wire[at + 3]) << 24;
  };
  uint32_t w0 = 0x04030201u + kWireOffset0;
  uint32_t w1 = 0x08070605u + kWireOffset1;
  uint32_t w2 = 0x00000A09u + kWireOffset2;
  EXPECT_EQ(le(0), w0);
  EXPECT_EQ(le(7), w1);
  EXPECT_EQ(le(14), w2);
  // The shift is done on a signed value, so the top bit is copied downwards. A shift by 19 leaves
  // 13 real bits, and the third filler byte is therefore 0x00 or 0xFF. An unsigned shift would
  // fail here whenever the top bit of the word is set.
  uint32_t s0 = static_cast<uint32_t>(static_cast<int32_t>(w0) >> 19);
  uint32_t s1 = static_cast<uint32_t>(static_cast<int32_t>(w1) >> 22);
  EXPECT_EQ(wire[4] | wire[5] << 8 | wire[6] << 16, static_cast<int>(s0 & 0xFFFFFF));
  EXPECT_EQ(wire[11] | wire[12] << 8 | wire[13] << 16, static_cast<int>(s1 & 0xFFFFFF));
  uint8_t back[10];
  UnscrambleWireFrame(wire, back);
  EXPECT_EQ(std::memcmp(back, frame, 10), 0);
}

// Adding the constants can wrap around 32 bits, and unscrambling has to wrap back the same way.
// 2000 pseudo-random frames from a fixed seed exercise this with varied bytes.
TEST(G729WireTest, EveryFrameSurvivesTheRoundTrip) {
  uint32_t seed = 99;
  for (int n = 0; n < 2000; ++n) {
    uint8_t frame[10], back[10], wire[18];
    for (uint8_t& b : frame) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    ScrambleWireFrame(frame, wire);
    UnscrambleWireFrame(wire, back);
    ASSERT_EQ(std::memcmp(back, frame, 10), 0);
  }
}

// Our decode of a wire frame is bcg729's own decode of the 10 bytes inside it.
TEST(G729WireTest, DecodeEqualsBcg729OnTheUnscrambledFrame) {
  std::vector<int16_t> pcm = Tone(1600, 300, 6000);
  for (int i = 0; i < 1600; ++i) pcm[static_cast<size_t>(i)] += static_cast<int16_t>(2000 * std::sin(i * 0.9));
  void* encoder = CreateG729Encoder();
  // The reference decoder gets the same frames in the same order as ours. Both carry history from
  // frame to frame, so a skipped or repeated frame on one side would spoil the comparisons after
  // it.
  bcg729DecoderChannelContextStruct* reference = initBcg729DecoderChannel();
  PlayoutCodecs ours{};
  std::vector<int16_t> out(kDecodeLimit);
  for (int i = 0; i < 20; ++i) {
    uint8_t frame[10], wire[18];
    G729EncodeFrame(encoder, pcm.data() + i * 80, frame);
    ScrambleWireFrame(frame, wire);
    ASSERT_EQ(DecodePayload(120, wire, 18, &ours, out.data()), 80);
    int16_t expected[80];
    // The zeros say that the frame is neither lost nor a comfort noise frame.
    bcg729Decoder(reference, frame, 10, 0, 0, 0, expected);
    for (int k = 0; k < 80; ++k) {
      // Our decoder never returns -32768: that one value is raised to -32767, and the other
      // samples pass as they are.
      int want = expected[k] < -32767 ? -32767 : expected[k];
      ASSERT_EQ(out[static_cast<size_t>(k)], want) << "frame " << i << " sample " << k;
    }
  }
  closeBcg729DecoderChannel(reference);
  ReleaseG729Encoder(encoder);
  ReleasePlayoutCodecs(&ours);
}

// The 10 bytes hold the parameters in G.729 order, most significant bit first:
// L0L1 (8), L2L3 (10), P1 (8), P0 (1), ... P0 is the parity of P1's six upper
// bits, which pins the first 27 bits of the layout.
TEST(G729WireTest, FrameBitsFollowTheBitstreamOrder) {
  std::vector<int16_t> pcm = Tone(80 * 60, 180, 9000);
  for (int i = 0; i < 80 * 60; ++i) pcm[static_cast<size_t>(i)] += static_cast<int16_t>(3000 * std::sin(i * 1.7 + std::sin(i * 0.01)));
  void* encoder = CreateG729Encoder();
  int checked = 0;
  for (int f = 0; f < 60; ++f) {
    uint8_t frame[10];
    G729EncodeFrame(encoder, pcm.data() + f * 80, frame);
    // Reads a field with the most significant bit first: bit b sits in byte b / 8 at shift 7 - b %
    // 8. Bit 18 is thus in byte 2 at shift 5.
    auto bits = [&](int from, int count) {
      uint32_t v = 0;
      for (int b = from; b < from + count; ++b) v = (v << 1) | ((frame[b / 8] >> (7 - b % 8)) & 1);
      return v;
    };
    uint32_t p1 = bits(18, 8), p0 = bits(26, 1);
    // The sum starts at 1, so P0 makes the number of ones odd. Three ones in the upper six bits of
    // P1 give 4 and P0 is 0; no ones at all give 1 and P0 is 1.
    uint32_t parity = 1;
    for (int b = 2; b < 8; ++b) parity += (p1 >> b) & 1;
    EXPECT_EQ(p0, parity & 1) << "frame " << f;
    ++checked;
  }
  ReleaseG729Encoder(encoder);
  EXPECT_EQ(checked, 60);
}

// The upper four bits of a 33-byte GSM frame are a fixed mark, 0xD, and carry no audio. Both
// frames get another value there and must decode to the same samples.
TEST(GsmTest, SignatureNibbleOfAReceivedFrameIsIgnored) {
  std::vector<int16_t> pcm = Tone(320, 500, 9000);
  void* encoder = CreateGsmState();
  uint8_t frames[66];
  GsmEncodeFrame(encoder, pcm.data(), frames);
  GsmEncodeFrame(encoder, pcm.data() + 160, frames + 33);
  ReleaseGsmState(encoder);
  EXPECT_EQ(frames[0] >> 4, 0xD);
  EXPECT_EQ(frames[33] >> 4, 0xD);
  uint8_t other[66];
  std::memcpy(other, frames, 66);
  // Only the upper nibble is replaced. The lower one holds the first bits of the speech
  // parameters, and changing it would change the audio.
  other[0] = static_cast<uint8_t>(0x30 | (other[0] & 0x0F));
  other[33] = static_cast<uint8_t>(0x00 | (other[33] & 0x0F));
  PlayoutCodecs a{}, b{};
  std::vector<int16_t> outA(kDecodeLimit), outB(kDecodeLimit);
  ASSERT_EQ(DecodePayload(3, frames, 66, &a, outA.data()), 320);
  ASSERT_EQ(DecodePayload(3, other, 66, &b, outB.data()), 320);
  EXPECT_TRUE(std::equal(outA.begin(), outA.begin() + 320, outB.begin()));
  int peak = 0;
  for (int i = 0; i < 320; ++i) peak = std::max(peak, std::abs(int(outA[static_cast<size_t>(i)])));
  EXPECT_GT(peak, 2000);
  ReleasePlayoutCodecs(&a);
  ReleasePlayoutCodecs(&b);
}

// The shared encoders outlive a single test and carry signal history. Releasing them on both sides
// keeps one test's audio out of the next one's packets.
class EncodeTest : public testing::Test {
 protected:
  void SetUp() override { ReleaseSharedEncoders(); }
  void TearDown() override { ReleaseSharedEncoders(); }
};

// Nothing creates the encoders beforehand, so EncodeChunk has to manage right after a release. A
// chunk is 320 samples: two GSM frames of 33 bytes, four G.729 frames of 10, or four wire frames
// of 18. Payload 13 ignores the samples and sends the single byte 70, and 101 is refused because
// key events are not made from audio.
TEST_F(EncodeTest, ChunkSizesPerPayload) {
  std::vector<int16_t> pcm = Tone(320, 700, 5000);
  uint8_t out[320];
  EXPECT_EQ(EncodeChunk(0, pcm.data(), out, nullptr), 320);
  EXPECT_EQ(out[0], LinearToUlaw(pcm[0]));
  EXPECT_EQ(EncodeChunk(8, pcm.data(), out, nullptr), 320);
  EXPECT_EQ(out[319], LinearToAlaw(pcm[319]));
  EXPECT_EQ(EncodeChunk(3, pcm.data(), out, nullptr), 66);
  EXPECT_EQ(out[0] >> 4, 0xD);
  EXPECT_EQ(out[33] >> 4, 0xD);
  EXPECT_EQ(EncodeChunk(120, pcm.data(), out, nullptr), 72);
  EXPECT_EQ(EncodeChunk(13, pcm.data(), out, nullptr), 1);
  EXPECT_EQ(out[0], 70);
  EXPECT_EQ(EncodeChunk(101, pcm.data(), out, nullptr), -1);
  EXPECT_EQ(EncodeChunk(18, pcm.data(), out, nullptr), 40);
  EXPECT_EQ(EncodeChunk(4, pcm.data(), out, nullptr), -1);
}

// Two calls served in one pass get the same bytes, and the shared state moves
// on once per chunk: the packets equal a single call's.
TEST_F(EncodeTest, OneEncodePerPassForSharedEncoders) {
  for (int payload : {3, 120}) {
    std::vector<int16_t> speech = Tone(320 * 6, 350, 7000);
    std::vector<std::vector<uint8_t>> single, first, second;
    // Both runs must begin with fresh encoders; left-over history from the first would make their
    // packets differ.
    ReleaseSharedEncoders();
    ASSERT_EQ(CreateSharedEncoders(), 0);
    for (int c = 0; c < 6; ++c) {
      uint8_t out[72];
      int n = EncodeChunk(payload, speech.data() + c * 320, out, nullptr);
      single.emplace_back(out, out + n);
    }
    ReleaseSharedEncoders();
    ASSERT_EQ(CreateSharedEncoders(), 0);
    ChunkEncodeCache cache{};
    for (int c = 0; c < 6; ++c) {
      // The cache holds for one chunk only. Without this call the next chunk could be answered
      // with the bytes of the previous one.
      InvalidateEncodeCache(&cache);
      uint8_t a[72], b[72];
      int na = EncodeChunk(payload, speech.data() + c * 320, a, &cache);
      // Has to be served from the cache. Encoding again would move the shared state on a second
      // time, and the later packets would no longer match the single run.
      int nb = EncodeChunk(payload, speech.data() + c * 320, b, &cache);
      first.emplace_back(a, a + na);
      second.emplace_back(b, b + nb);
    }
    EXPECT_EQ(first, second) << payload;
    EXPECT_EQ(first, single) << payload;
  }
}

// Plain G.729 (18) and our wire frame (120) carry the same frames: one pass
// serving both kinds of call encodes once, and either decodes to the same audio.
TEST_F(EncodeTest, PlainG729FramesAreOurWireFramesUnwrapped) {
  std::vector<int16_t> speech = Tone(320 * 4, 420, 8000);
  ReleaseSharedEncoders();
  ASSERT_EQ(CreateSharedEncoders(), 0);
  // Two decoders, one per format, each follow their own stream from the first frame on, so equal
  // frames must give equal audio in every round.
  PlayoutCodecs plain{}, wire{};
  ChunkEncodeCache cache{};
  for (int c = 0; c < 4; ++c) {
    InvalidateEncodeCache(&cache);
    uint8_t scrambled[72], frames[40];
    ASSERT_EQ(EncodeChunk(120, speech.data() + c * 320, scrambled, &cache), 72);
    // Comes after payload 120 with the same cache and no invalidation between, so the frames must
    // be those already encoded for the wire format, without the wrapping.
    ASSERT_EQ(EncodeChunk(18, speech.data() + c * 320, frames, &cache), 40);
    for (int f = 0; f < 4; ++f) {
      uint8_t frame[10];
      UnscrambleWireFrame(scrambled + 18 * f, frame);
      EXPECT_EQ(std::memcmp(frame, frames + 10 * f, 10), 0) << c << "/" << f;
    }
    // Fresh zeroed buffers in each round let the whole vectors be compared, including the part
    // after the 320 decoded samples.
    std::vector<int16_t> a(16000), b(16000);
    ASSERT_EQ(DecodePayload(18, frames, 40, &plain, a.data()), 320);
    ASSERT_EQ(DecodePayload(120, scrambled, 72, &wire, b.data()), 320);
    EXPECT_EQ(a, b) << c;
  }
  ReleasePlayoutCodecs(&plain);
  ReleasePlayoutCodecs(&wire);
}

}  // namespace
}  // namespace zolu
