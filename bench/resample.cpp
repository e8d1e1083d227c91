// How clean the phone's rate conversion is: a sweep of steady tones through the
// capture conversion (device rate down to 8000 Hz) and through a call's
// playback ring (8000 Hz up to the device rate). For every tone the output is
// fitted with a sine of the expected frequency; what the fit leaves over is
// alias, image or distortion. Printed per rate: the passband (gain of the
// 300-3400 Hz tones, worst deviation from 0 dB) and the worst of everything
// else (for capture tones above 4600 Hz, which fold into the speech band, the
// whole output).
//   bench_resample [--wav DIR]   DIR: one WAV per rate of a 1 kHz tone and of
//   a 6 kHz tone after conversion, to check the figures with another tool.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/chunk_convert.h"
#include "media/playback_ring.h"
#include "platform/audio/resampler.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/wav_file.h"
#include "storage/app_config.h"
#include "../tests/support/tone_fit.h"

// Stands in until the configuration module that owns the record is linked.
__attribute__((weak)) zolu::AppConfig zolu::appConfig;

namespace {

using namespace zolu;

constexpr double kAmplitude = 12000.0;

std::vector<int16_t> Tone(double hz, int rate, int count) { return test::SineTone(hz, rate, count, kAmplitude); }

struct Fit {
  double gainDb;
  double residualDb;
};
Fit FitTone(const std::vector<int16_t>& y, size_t from, double hz, int rate) {
  test::ToneFit f = test::FitTone(y, from, hz, rate, kAmplitude);
  return {f.gainDb, f.residualDb};
}

// The capture path: 40 ms chunks of a device-rate tone, 2 s in all.
std::vector<int16_t> Capture(double hz, int rate) {
  int chunk = rate / 25;
  std::vector<int16_t> in = Tone(hz, rate, chunk * 50);
  std::vector<int16_t> out;
  int16_t converted[kConvertedSamples];
  Resampler* resampler = rate == 8000 ? nullptr : CreateResampler(rate, 8000);
  for (int k = 0; k < 50; ++k) {
    int n = ConvertChunk(resampler, in.data() + k * chunk, chunk, rate, 100, true, converted, nullptr);
    if (n < 0) break;
    out.insert(out.end(), converted, converted + n);
  }
  ReleaseResampler(resampler);
  return out;
}

// The playback path: an 8000 Hz tone in a looping call ring, rendered at the
// device rate in 512-frame periods for 2 s.
std::vector<int16_t> Playback(double hz, int rate) {
  SoundOutput output(rate);
  output.SetPeriod(512);
  PlayBuffer* ring = nullptr;
  if (output.CreateBuffer(kPlaybackRingBytes, 44100, &ring) != 0) return {};
  ring->SetFrequency(8000);
  std::vector<int16_t> tone = Tone(hz, 8000, static_cast<int>(kPlaybackRingBytes / 2));
  WriteRing(ring, 0, tone.data(), kPlaybackRingBytes);
  ring->Play(kPlayLooping);
  std::vector<int16_t> out(static_cast<size_t>(rate) * 2);
  for (size_t done = 0; done < out.size(); done += 512) {
    int n = static_cast<int>(out.size() - done < 512 ? out.size() - done : 512);
    output.Render(out.data() + done, n);
  }
  return out;
}

void WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  WavWriter w;
  if (w.Open(path.c_str(), rate) != 0) return;
  w.Write(samples.data(), static_cast<int>(samples.size()));
}

void Report(const char* what, int rate, double passWorst, double passLow, double passHigh, double aliasWorst,
            double aliasAt) {
  std::printf("%-8s %6d Hz  passband 300-3400 Hz: %+6.2f .. %+6.2f dB (worst %5.2f dB)  worst alias/image %7.1f dB at %5.0f Hz\n",
              what, rate, passLow, passHigh, passWorst, aliasWorst, aliasAt);
}

}  // namespace

int main(int argc, char** argv) {
  std::string wavDir;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--wav") && i + 1 < argc) wavDir = argv[++i];
  const size_t settle = 2000;  // input samples' worth of filter start-up, skipped

  for (int rate : {44100, 48000, 22050, 11025}) {
    double low = 0, high = -100, worstAlias = -200, aliasAt = 0;
    for (double hz = 300; hz <= 3400; hz += 100) {
      std::vector<int16_t> y = Capture(hz, rate);
      Fit f = FitTone(y, settle * 8000 / rate, hz, 8000);
      if (f.gainDb < low) low = f.gainDb;
      if (f.gainDb > high) high = f.gainDb;
      if (f.residualDb > worstAlias) worstAlias = f.residualDb, aliasAt = hz;
    }
    for (double hz = 4600; hz < rate / 2.0; hz += 200) {
      std::vector<int16_t> y = Capture(hz, rate);
      double db = test::LevelDb(y, settle * 8000 / rate, kAmplitude);
      if (db > worstAlias) worstAlias = db, aliasAt = hz;
    }
    Report("capture", rate, std::fmax(std::fabs(low), std::fabs(high)), low, high, worstAlias, aliasAt);
    if (!wavDir.empty()) {
      WriteWav(wavDir + "/capture_" + std::to_string(rate) + "_1000.wav", Capture(1000, rate), 8000);
      WriteWav(wavDir + "/capture_" + std::to_string(rate) + "_6000.wav", Capture(6000, rate), 8000);
    }
  }

  for (int rate : {44100, 48000}) {
    double low = 0, high = -100, worstImage = -200, imageAt = 0;
    for (double hz = 300; hz <= 3400; hz += 100) {
      std::vector<int16_t> y = Playback(hz, rate);
      Fit f = FitTone(y, settle * static_cast<size_t>(rate) / 8000, hz, rate);
      if (f.gainDb < low) low = f.gainDb;
      if (f.gainDb > high) high = f.gainDb;
      if (f.residualDb > worstImage) worstImage = f.residualDb, imageAt = hz;
    }
    Report("playback", rate, std::fmax(std::fabs(low), std::fabs(high)), low, high, worstImage, imageAt);
    if (!wavDir.empty()) WriteWav(wavDir + "/playback_" + std::to_string(rate) + "_3000.wav", Playback(3000, rate), rate);
  }
  return 0;
}
