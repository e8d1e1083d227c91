// Speech through every voice payload keeps a segmental SNR above a bound set
// from measurement. GSM and G.729 do not keep the waveform (they code what the
// ear hears), so their bounds are low by nature; the point is to catch a
// broken bit order, a wrong frame split or a lost state, which all sink far
// below them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/phone_engine.h"
#include "media/payload_codec.h"

namespace zolu {
namespace {

// The samples of a 16-bit mono WAV file (walks the chunks; no other format).
std::vector<int16_t> ReadWav(const std::string& path) {
  std::vector<int16_t> samples;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return samples;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  auto le32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return samples;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = le32(at + 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      size_t end = std::min(bytes.size(), at + 8 + size);
      for (size_t i = at + 8; i + 1 < end; i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

std::vector<int16_t> ThroughPayload(int payload, const std::vector<int16_t>& in) {
  ReleaseSharedEncoders();
  PlayoutCodecs codecs{};
  std::vector<int16_t> out;
  std::vector<int16_t> decoded(kDecodeLimit);
  for (size_t at = 0; at + kChunkSamples <= in.size(); at += kChunkSamples) {
    uint8_t packet[320];
    int bytes = EncodeChunk(payload, in.data() + at, packet, nullptr);
    int samples = DecodePayload(payload, packet, bytes, &codecs, decoded.data());
    EXPECT_EQ(samples, kChunkSamples);
    out.insert(out.end(), decoded.begin(), decoded.begin() + kChunkSamples);
  }
  ReleasePlayoutCodecs(&codecs);
  ReleaseSharedEncoders();
  return out;
}

// Mean SNR over 20 ms segments that hold speech, each held to [-10, 60] dB,
// with the output shifted by delay samples.
double SegmentalSnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& out, int delay) {
  const int seg = 160;
  double sum = 0;
  int count = 0;
  for (size_t at = 0; at + seg + static_cast<size_t>(delay) <= out.size() && at + seg <= ref.size(); at += seg) {
    double signal = 0, noise = 0;
    for (int i = 0; i < seg; ++i) {
      double r = ref[at + static_cast<size_t>(i)];
      double e = r - out[at + static_cast<size_t>(i + delay)];
      signal += r * r;
      noise += e * e;
    }
    if (signal < seg * 300.0 * 300.0) continue;  // pauses and breaths
    double snr = noise <= 0 ? 60 : 10 * std::log10(signal / noise);
    sum += std::min(60.0, std::max(-10.0, snr));
    ++count;
  }
  return count ? sum / count : -100;
}

// The codec delay: the shift with the largest cross-correlation.
int BestDelay(const std::vector<int16_t>& ref, const std::vector<int16_t>& out) {
  int best = 0;
  double bestScore = -1e300;
  for (int d = 0; d <= 200; ++d) {
    double score = 0;
    for (size_t i = 0; i + static_cast<size_t>(d) < out.size() && i < ref.size(); ++i)
      score += double(ref[i]) * out[i + static_cast<size_t>(d)];
    if (score > bestScore) {
      bestScore = score;
      best = d;
    }
  }
  return best;
}

TEST(SpeechQualityTest, SegmentalSnrPerPayload) {
  std::vector<int16_t> speech = ReadWav(std::string(ZOLU_FIXTURES) + "/media/speech_8k.wav");
  ASSERT_GT(speech.size(), 8000u * 2);
  struct Case {
    int payload;
    const char* name;
    double bound;  // dB
  } cases[] = {
      // Measured on this recording: PCMU 36.9, PCMA 37.3, GSM 10.3 and
      // RODAZ-OVO 3.0 dB (after its 40-sample delay). A one-sample slip of the
      // second GSM frame gives 7.4 dB; one flipped bit in every G.729 frame 2.0.
      {0, "PCMU", 35.0},
      {8, "PCMA", 35.0},
      {3, "GSM", 9.0},
      {120, "RODAZ-OVO", 2.5},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out = ThroughPayload(c.payload, speech);
    int delay = BestDelay(speech, out);
    double snr = SegmentalSnr(speech, out, delay);
    double unaligned = SegmentalSnr(speech, out, 0);
    std::printf("%-10s delay %3d samples  segmental SNR %6.2f dB (%6.2f dB without the delay)\n", c.name, delay, snr,
                unaligned);
    EXPECT_GT(snr, c.bound) << c.name;
  }
}

}  // namespace
}  // namespace zolu
