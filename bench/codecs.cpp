// Cost of one 40 ms chunk per payload: encode (capture side) and decode
// (playout side), in microseconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "media/payload_codec.h"

namespace {

using namespace zolu;

// Returns 50 chunks of 8-bit noise on three sines under a slow envelope. The sines add up to at
// most 6000 + 2500 + 1200 = 9700 and the noise runs from -512 to 255 * 4 - 512 = 508, so the sum
// stays well inside int16_t and the cast cannot wrap. The generator starts from a constant, so
// each run gets the same samples.
std::vector<int16_t> Speechlike() {
  std::vector<int16_t> pcm(kChunkSamples * 50);
  uint32_t noise = 1;
  for (size_t i = 0; i < pcm.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    double voiced = 6000 * std::sin(i * 0.11) + 2500 * std::sin(i * 0.37) + 1200 * std::sin(i * 0.81);
    double envelope = 0.5 + 0.5 * std::sin(i * 0.002);
    pcm[i] = static_cast<int16_t>(envelope * voiced + static_cast<int>(noise >> 24) * 4 - 512);
  }
  return pcm;
}

void BM_Encode(benchmark::State& state) {
  const int payload = static_cast<int>(state.range(0));
  std::vector<int16_t> pcm = Speechlike();
  CreateSharedEncoders();
  uint8_t out[kChunkSamples];
  size_t chunk = 0;
  // Walks through the 50 chunks in turn, 49 being followed by 0, so the figure is an average over
  // loud and quiet parts of the signal.
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeChunk(payload, pcm.data() + chunk * kChunkSamples, out, nullptr));
    benchmark::ClobberMemory();
    chunk = (chunk + 1) % 50;
  }
  ReleaseSharedEncoders();
}

void BM_Decode(benchmark::State& state) {
  const int payload = static_cast<int>(state.range(0));
  std::vector<int16_t> pcm = Speechlike();
  CreateSharedEncoders();
  std::vector<std::vector<uint8_t>> packets;
  // The packets are encoded ahead of the timed loop and keep their own lengths n, so only decoding
  // is measured.
  for (size_t c = 0; c < 50; ++c) {
    uint8_t out[kChunkSamples];
    int n = EncodeChunk(payload, pcm.data() + c * kChunkSamples, out, nullptr);
    packets.emplace_back(out, out + n);
  }
  ReleaseSharedEncoders();
  // One decoder state serves all iterations, including the jump from the last packet back to the
  // first.
  PlayoutCodecs codecs{};
  std::vector<int16_t> decoded(kDecodeLimit);
  size_t chunk = 0;
  for (auto _ : state) {
    const auto& p = packets[chunk];
    benchmark::DoNotOptimize(DecodePayload(payload, p.data(), static_cast<int>(p.size()), &codecs, decoded.data()));
    benchmark::ClobberMemory();
    chunk = (chunk + 1) % 50;
  }
  ReleasePlayoutCodecs(&codecs);
}

// PCMU 0, GSM 3, PCMA 8, RODAZ-OVO 120.
BENCHMARK(BM_Encode)->Arg(0)->Arg(8)->Arg(3)->Arg(120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(8)->Arg(3)->Arg(120)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
