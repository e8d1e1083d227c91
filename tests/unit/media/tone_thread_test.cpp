#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/dtmf_event.h"
#include "media/sound_devices.h"
#include "media/tone_request.h"
#include "media/tone_thread.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/wav_file.h"
#include "storage/app_config.h"
#include "unit/platform/audio/audio_test_support.h"

namespace zolu {
namespace {

// Runs the real tone thread on the virtual speaker in real time and reads back
// what it played.
class ToneThreadOnVirtualSpeaker : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SelectAudioBackend("virtual"), 0);
    SetVirtualAudioFiles(nullptr, path.c_str());
    std::strcpy(appConfig.melody, "4A(4)");
    appConfig.alertOnMsg = 1;
    EnumerateSoundDevices();
    ASSERT_EQ(OpenSoundOutput(nullptr, true), 0);
    ASSERT_EQ(StartToneThread(), 0);
  }
  void TearDown() override {
    StopToneThread();
    OpenSoundOutput(nullptr, false);
    SetVirtualAudioFiles(nullptr, nullptr);
    SelectAudioBackend("sdl");
  }
  // What the speaker recorded, after the thread and the output are closed.
  std::vector<int16_t> Recorded() {
    StopToneThread();
    OpenSoundOutput(nullptr, false);
    WavData wav;
    EXPECT_EQ(ReadWav(path.c_str(), &wav), 0);
    std::vector<int16_t> s(wav.samples, wav.samples + wav.count);
    FreeWav(&wav);
    return s;
  }
  test::ScratchFile path{"tones.wav"};
};

int FirstSound(const std::vector<int16_t>& s, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < s.size(); ++i)
    if (std::abs(s[i]) > 200) return static_cast<int>(i);
  return -1;
}

double Level(const std::vector<int16_t>& s, int from, int count) {
  if (from < 0 || from + count > static_cast<int>(s.size())) return -1;
  return test::Rms(s.data() + from, count);
}

TEST_F(ToneThreadOnVirtualSpeaker, BusyToneLoopsUntilStopped) {
  SleepMs(100);
  RequestTone(kToneBusy);
  RequestTone(kToneBusy);  // a repeat changes nothing
  SleepMs(3600);           // more than one 3-second loop
  RequestTone(kToneStop);
  SleepMs(300);
  std::vector<int16_t> s = Recorded();
  int start = FirstSound(s);
  ASSERT_GE(start, 0);
  // 0.5 s on, 0.5 s off, round and round: the fourth burst is the first of the
  // second time through the buffer.
  for (int burst = 0; burst < 4; ++burst) {
    int on = start + burst * 8000;
    EXPECT_NEAR(Level(s, on + 200, 3000), 30 * 256 / std::sqrt(2.0), 300) << burst;
    EXPECT_LT(Level(s, on + 4100, 3800), 1.0) << burst;
  }
  EXPECT_LT(Level(s, static_cast<int>(s.size()) - 1600, 1600), 1.0);  // stopped
}

TEST_F(ToneThreadOnVirtualSpeaker, KeyToneOnceAndAgainFromItsStart) {
  SleepMs(100);
  std::atomic_ref<int>(currentDtmfEvent).store(5);
  RequestTone(kToneKeyOnce);
  SleepMs(600);
  RequestTone(kToneKeyOnce);
  SleepMs(600);
  std::atomic_ref<int>(currentDtmfEvent).store(-1);
  std::vector<int16_t> s = Recorded();
  int first = FirstSound(s);
  ASSERT_GE(first, 0);
  EXPECT_GT(Level(s, first + 100, 1200), 3000);
  // 1500 samples once, then nothing until the second press.
  int second = FirstSound(s, first + 1600);
  ASSERT_GT(second, first + 1600);
  EXPECT_LT(Level(s, first + 1600, second - first - 1700), 1.0);
  EXPECT_NEAR(Level(s, second + 100, 1200), Level(s, first + 100, 1200), 200);
  EXPECT_LT(Level(s, second + 1600, static_cast<int>(s.size()) - second - 1600), 1.0);
}

TEST_F(ToneThreadOnVirtualSpeaker, MelodyStreamsInHalves) {
  SleepMs(100);
  RequestTone(kToneRing);
  SleepMs(3400);
  RequestTone(kToneStop);
  SleepMs(200);
  std::vector<int16_t> s = Recorded();
  int start = FirstSound(s);
  ASSERT_GE(start, 0);
  // A 13000-byte melody comes round with every 24000-byte half: each 1.5 s.
  for (int round = 0; round < 2; ++round) {
    int at = start + round * 12000;
    EXPECT_GT(Level(s, at + 200, 3000), 6000) << round;
    EXPECT_LT(Level(s, at + 6600, 5000), 1.0) << round;
  }
  EXPECT_GE(FirstSound(s, start + 11000), start + 12000 - 2);
}

TEST_F(ToneThreadOnVirtualSpeaker, AlertOnceIsReportedWhilePlaying) {
  SleepMs(100);
  EXPECT_FALSE(ToneAlertPlaying());
  RequestTone(kToneAlertOnce);
  bool seen = false;
  for (int i = 0; i < 40 && !seen; ++i) {
    seen = ToneAlertPlaying();
    SleepMs(5);
  }
  EXPECT_TRUE(seen);
  SleepMs(500);
  EXPECT_FALSE(ToneAlertPlaying());
  std::vector<int16_t> s = Recorded();
  int first = FirstSound(s);
  ASSERT_GE(first, 0);
  // Amplitude 50 against the key tone's 30.
  EXPECT_GT(Level(s, first + 100, 1200), 6000);
}

// The thread waits for the shared output without polling; a request made
// before the output opens still sounds once it is open.
TEST(ToneThreadBeforeOutput, RequestMadeBeforeTheOutputOpensIsPlayed) {
  test::ScratchFile path{"early.wav"};
  ASSERT_EQ(SelectAudioBackend("virtual"), 0);
  SetVirtualAudioFiles(nullptr, path.c_str());
  EnumerateSoundDevices();
  ASSERT_FALSE(SoundOutputReady());
  ASSERT_EQ(StartToneThread(), 0);
  SleepMs(50);
  RequestTone(kToneBusy);
  SleepMs(50);
  ASSERT_EQ(OpenSoundOutput(nullptr, true), 0);
  SleepMs(700);
  StopToneThread();
  OpenSoundOutput(nullptr, false);
  WavData wav;
  ASSERT_EQ(ReadWav(path.c_str(), &wav), 0);
  std::vector<int16_t> s(wav.samples, wav.samples + wav.count);
  FreeWav(&wav);
  SetVirtualAudioFiles(nullptr, nullptr);
  SelectAudioBackend("sdl");
  int start = FirstSound(s);
  ASSERT_GE(start, 0);
  EXPECT_NEAR(Level(s, start + 200, 3000), 30 * 256 / std::sqrt(2.0), 300);
}

// Shutdown does not depend on the output ever opening.
TEST(ToneThreadBeforeOutput, StopsWhileStillWaitingForTheOutput) {
  ASSERT_FALSE(SoundOutputReady());
  ASSERT_EQ(StartToneThread(), 0);
  SleepMs(20);
  StopToneThread();
  EXPECT_EQ(StartToneThread(), 0);  // the old thread is gone: a new one starts
  StopToneThread();
}

}  // namespace
}  // namespace zolu

namespace zolu {
namespace {

// The request word alone, without the thread.
TEST(RequestTone, RepeatsWakeOnlyForRingAlertAndKey) {
  struct Case {
    int request;
    bool wakesAgain;
  } cases[] = {{kToneBusy, false},     {kToneRingback, false}, {kToneStop, false},
               {kToneReopenOutput, false}, {kToneRing, true},  {kToneKeyOnce, true},
               {kToneKey, true},      {kToneAlertOnce, true}};
  for (const Case& c : cases) {
    RequestTone(c.request);
    EXPECT_EQ(toneRequest.load(), c.request);
    EXPECT_TRUE(toneWake.Wait(0)) << c.request;
    RequestTone(c.request);
    EXPECT_EQ(toneWake.Wait(0), c.wakesAgain) << c.request;
  }
  toneReload.store(false);
  RequestTone(kToneReloadMelody);
  EXPECT_TRUE(toneReload.load());
  RequestTone(kToneEnd);
  EXPECT_TRUE(toneWake.Wait(0));
  RequestTone(kToneEnd);  // the end request always gets through
  EXPECT_TRUE(toneWake.Wait(0));
  toneReload.store(false);
  toneRequest.store(kToneStop);
}

}  // namespace
}  // namespace zolu
