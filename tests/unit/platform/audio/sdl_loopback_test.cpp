// The SDL2 backend against a real sound server. tests/integration/
// test_audio_pulse.sh starts a private PulseAudio with a null sink and runs
// this test with the device names in the environment; on its own it is skipped.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/pulse_latency.h"
#include "platform/clock.h"

namespace zolu {
namespace {

bool Listed(bool capture, const char* name) {
  char found[160];
  for (int i = 0; i < AudioDeviceCount(capture); ++i)
    if (AudioDeviceName(capture, i, found, sizeof found) >= 0 && !std::strcmp(found, name)) return true;
  return false;
}

TEST(SdlLoopback, ToneThroughNullSinkArrivesAtItsMonitor) {
  const char* sink = std::getenv("ZOLU_TEST_SINK");
  const char* monitor = std::getenv("ZOLU_TEST_MONITOR");
  if (!sink || !monitor) GTEST_SKIP() << "run by tests/integration/test_audio_pulse.sh";
  ASSERT_EQ(SelectAudioBackend("sdl"), 0);
  ASSERT_EQ(StartAudioSystem(), 0);
  ASSERT_TRUE(Listed(false, sink)) << sink;
  ASSERT_TRUE(Listed(true, monitor)) << monitor;

  SoundOutput* output = nullptr;
  ASSERT_EQ(OpenAudioOutput(sink, &output), kDsOk);
  EXPECT_GT(output->Rate(), 0);
  PlayBuffer* buffer = nullptr;
  ASSERT_EQ(CreatePlayBuffer(output, 16000, 44100, &buffer), kDsOk);
  buffer->SetFrequency(8000);
  void* p1;
  uint32_t n1;
  ASSERT_EQ(buffer->Lock(0, 16000, &p1, &n1, nullptr, nullptr, 0), kDsOk);
  int16_t* s = static_cast<int16_t*>(p1);
  // 1 s of 1 kHz at a quarter of full scale, looping seamlessly.
  for (int i = 0; i < 8000; ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
  buffer->Unlock(p1, n1, nullptr, 0);
  ASSERT_EQ(buffer->SetVolume(-600), kDsOk);  // half: 4000
  ASSERT_EQ(buffer->Play(kPlayLooping), kDsOk);

  CaptureRing* ring = nullptr;
  ASSERT_EQ(OpenAudioCapture(monitor, 8000, 640, &ring), kDsOk);
  ring->Start(true);
  std::vector<int16_t> captured;
  int chunks = 0, expected = 0;
  while (chunks < 75) {  // 3 s
    int k = ring->WaitChunk(5000);
    ASSERT_NE(k, kWaitTimedOut) << "no chunk event within 5 s";
    EXPECT_EQ(k, expected) << "chunks come in ring order";
    expected = (k + 1) % kCaptureChunks;
    void* c1;
    uint32_t m1;
    ASSERT_EQ(ring->Lock(static_cast<uint32_t>(k) * 640, 640, &c1, &m1, nullptr, nullptr), kDsOk);
    const int16_t* got = static_cast<const int16_t*>(c1);
    captured.insert(captured.end(), got, got + 320);
    ring->Unlock(c1, m1, nullptr, 0);
    ++chunks;
  }
  // Measured once the stream had settled: SDL's period plus what the server
  // says the stream's buffer and its sink hold.
  int64_t serverUs = PulsePlaybackLatencyUs(2000);
  ASSERT_GT(serverUs, 0);
  int serverFrames = output->Period() + static_cast<int>(serverUs * output->Rate() / 1000000);
  printf("device latency %d ms (%d frames; the server now says %lld us, SDL's period %d frames)\n",
         output->LatencyMs(), output->LatencyFrames(), static_cast<long long>(serverUs), output->Period());
  // The server's figure moves by a few milliseconds from one look to the next.
  EXPECT_NEAR(output->LatencyFrames(), serverFrames, output->Rate() / 100);
  ReleasePlayBuffer(output, buffer);
  CloseAudioOutput(output);
  CloseAudioCapture(ring);

  // The last second, chunk by chunk (so that a glitch of a loaded machine
  // costs one chunk, not the phase of the whole second): the tone at its
  // level, and little else.
  std::vector<double> level, purity;
  for (size_t at = captured.size() - 8000; at < captured.size(); at += 320) {
    double tone = test::ToneAmplitude(captured.data() + at, 320, 1000, 8000);
    double rms = test::Rms(captured.data() + at, 320);
    level.push_back(tone);
    purity.push_back(rms > 0 ? tone / std::sqrt(2.0) / rms : 0);
  }
  std::sort(level.begin(), level.end());
  std::sort(purity.begin(), purity.end());
  double medianLevel = level[level.size() / 2], medianPurity = purity[purity.size() / 2];
  printf("captured 1 kHz amplitude %.0f (median of 40 ms chunks), tone/rms %.3f\n", medianLevel, medianPurity);
  EXPECT_NEAR(medianLevel, 4000, 800);
  EXPECT_GT(medianPurity, 0.9);
  StopAudioSystem();
}

}  // namespace
}  // namespace zolu
