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
#include "platform/audio/idle_closer.h"

namespace zolu {
namespace {

class SdlAudioSystem : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SelectAudioBackend("sdl"), 0);
  }
  void TearDown() override {
    SetOutputIdleClose(-1);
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

// Everything the phone plays is 8000 Hz: the output runs at that rate and the
// sound server does the one conversion, so the mixer never resamples.
TEST_F(SdlAudioSystem, OutputRunsAtThePhonesOwnRate) {
  ASSERT_EQ(StartAudioSystem(), 0);
  SoundOutput* output = nullptr;
  ASSERT_EQ(OpenAudioOutput("", &output), kDsOk);
  EXPECT_EQ(output->Rate(), 8000);
  EXPECT_LE(output->Period() * 1000 / output->Rate(), 20) << "ms a callback";
  CloseAudioOutput(output);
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

// The device of an output with nothing playing is closed (SDL's audio thread
// with it); a buffer that starts opens it again and plays.
TEST_F(SdlAudioSystem, AnIdleOutputClosesItsDeviceAndAStartingBufferOpensIt) {
  ASSERT_EQ(StartAudioSystem(), 0);
  SetOutputIdleClose(50);
  SoundOutput* output = nullptr;
  ASSERT_EQ(OpenAudioOutput("", &output), kDsOk);
  EXPECT_NE(output->backendHandle, 0u);
  ASSERT_GT(output->Period(), 0);
  // Before the server is asked: SDL's buffer and the one SDL asks the server for.
  EXPECT_EQ(output->LatencyFrames(), 2 * output->Period());
  EXPECT_EQ(output->LatencyMs(), (2 * output->Period() * 1000 + output->Rate() / 2) / output->Rate());
  PlayBuffer* buffer = nullptr;
  ASSERT_EQ(CreatePlayBuffer(output, 16000, 8000, &buffer), kDsOk);
  ASSERT_TRUE(output->Idle()->WaitOpen(false, 5000));
  EXPECT_EQ(output->backendHandle, 0u);
  EXPECT_EQ(RecoverAudioOutput(output), 0);  // closed is not gone

  ASSERT_EQ(buffer->Play(kPlayLooping), kDsOk);
  ASSERT_TRUE(output->Idle()->WaitOpen(true, 5000));
  EXPECT_NE(output->backendHandle, 0u);
  EXPECT_EQ(SDL_GetAudioDeviceStatus(static_cast<SDL_AudioDeviceID>(output->backendHandle)), SDL_AUDIO_PLAYING);
  uint32_t play = 0;
  for (int i = 0; i < 500 && play == 0; ++i) {
    SDL_Delay(10);
    buffer->GetCurrentPosition(&play, nullptr);
  }
  EXPECT_GT(play, 0u) << "the reopened device does not play";
  EXPECT_EQ(RecoverAudioOutput(output), 0);
  ReleasePlayBuffer(output, buffer);
  CloseAudioOutput(output);
}

}  // namespace
}  // namespace zolu
