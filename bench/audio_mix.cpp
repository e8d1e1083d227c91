// What the sound layer costs: mixing call rings into a 44100 Hz device period,
// placing one received packet in a ring, and rendering a ring melody.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "media/melody.h"
#include "media/playback_ring.h"
#include "media/playout_background.h"
#include "platform/audio/sound_output.h"
#include "storage/app_config.h"

// Stands in until the configuration module that owns the record is linked.
__attribute__((weak)) zolu::AppConfig zolu::appConfig;

namespace {

using namespace zolu;

// One 512-frame period at 44100 Hz with N looping 8000 Hz rings playing.
void BM_MixPeriod(benchmark::State& state) {
  SoundOutput output(44100);
  std::vector<PlayBuffer*> rings;
  for (int i = 0; i < state.range(0); ++i) {
    PlayBuffer* b = nullptr;
    output.CreateBuffer(kPlaybackRingBytes, 44100, &b);
    b->SetFrequency(8000);
    WriteRing(b, 0, PlayoutBackground(), kPlaybackRingBytes);
    b->SetVolume(-310);
    b->Play(kPlayLooping);
    rings.push_back(b);
  }
  int16_t out[512];
  for (auto _ : state) {
    output.Render(out, 512);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_MixPeriod)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// The playout's work for one audio packet: place it, write 2 s, refill.
void BM_PlacePacket(benchmark::State& state) {
  SoundOutput output(8000);
  PlayBuffer* ring = nullptr;
  output.CreateBuffer(kPlaybackRingBytes, 44100, &ring);
  ring->SetFrequency(8000);
  ring->Play(kPlayLooping);
  PlayoutState playout;
  InitPlayoutState(&playout, false);
  std::vector<int16_t> decode(kBackgroundSamples);
  int volume = 0;
  uint32_t timestamp = 0;
  uint16_t sequence = 1, last = 0;
  uint32_t lost = 0;
  int16_t played[320];
  for (auto _ : state) {
    std::copy(PlayoutBackground(), PlayoutBackground() + kBackgroundSamples, decode.begin());
    KeepFadeTail(&playout, decode.data(), 320, sequence);
    uint32_t w = RingOffset(timestamp);
    PlacePacket(&playout, ring, w, 160, &volume);
    CountLostPackets(sequence, &last, &lost);
    WriteRing(ring, w, decode.data(), kPlayoutWriteBytes);
    output.Render(played, 320);  // 40 ms pass
    timestamp += 320;
    ++sequence;
  }
}
BENCHMARK(BM_PlacePacket)->Unit(benchmark::kMicrosecond);

void BM_RenderMelody(benchmark::State& state) {
  std::vector<int16_t> buffer(kMelodyBufferBytes / 2);
  for (auto _ : state) benchmark::DoNotOptimize(RenderMelody(buffer.data(), kMelodyBufferBytes, "8C(32),Db,D,Eb,E"));
}
BENCHMARK(BM_RenderMelody)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
