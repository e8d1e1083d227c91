// The SDL sound backend's life cycle on SDL's dummy driver: the audio
// subsystem comes up once when the phone starts and goes down once when it
// stops, whatever devices open and close on other threads in between, and
// the sound server is told what we are.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio/audio_device.h"

namespace zolu {
namespace {

class SdlAudioSystem : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SelectAudioBackend("sdl"), 0);
  }
  void TearDown() override {
    StopAudioSystem();
    unsetenv("SDL_AUDIODRIVER");
  }
};

// A device opened and closed on a thread of its own, as the tone, capture and
// playout threads do.
void OpenAndCloseOnAThread(int* outputResult, int* captureResult) {
  std::thread([&] {
    SoundOutput* output = nullptr;
    *outputResult = OpenAudioOutput("", &output);
    if (*outputResult == kDsOk) CloseAudioOutput(output);
    CaptureRing* ring = nullptr;
    *captureResult = OpenAudioCapture("", 8000, 640, &ring);
    if (*captureResult == kDsOk) CloseAudioCapture(ring);
  }).join();
}

TEST_F(SdlAudioSystem, UpOnceAtStartDownOnceAtStop) {
  int output = 0, capture = 0;
  // Nothing brings the subsystem up behind the phone's back.
  OpenAndCloseOnAThread(&output, &capture);
  EXPECT_EQ(output, kDsErrNoDriver);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

  ASSERT_EQ(StartAudioSystem(), 0);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(StartAudioSystem(), 0);  // a second start changes nothing
  for (int round = 0; round < 3; ++round) {
    OpenAndCloseOnAThread(&output, &capture);
    EXPECT_EQ(output, kDsOk);
    // The last device closing leaves the subsystem up.
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << round;
  }
  StopAudioSystem();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  StopAudioSystem();  // and once only
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST_F(SdlAudioSystem, TheSoundServerIsToldTheApplicationAndItsRole) {
  ASSERT_EQ(StartAudioSystem(), 0);
  const char* name = SDL_GetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME);
  const char* role = SDL_GetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(role, nullptr);
  EXPECT_STREQ(name, "Zolu Phone");
  EXPECT_STREQ(role, "phone");
  // PulseAudio's own clients read the role from the environment.
  const char* pulseRole = std::getenv("PULSE_PROP_media.role");
  ASSERT_NE(pulseRole, nullptr);
  EXPECT_STREQ(pulseRole, "phone");
}

}  // namespace
}  // namespace zolu
