#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/playback_ring.h"
#include "media/sound_devices.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/wav_file.h"
#include "storage/app_config.h"
#include "unit/platform/audio/audio_test_support.h"

namespace zolu {

// Stands in until the configuration module that owns the record is linked.
__attribute__((weak)) AppConfig appConfig;

namespace {

class VirtualAudio : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SelectAudioBackend("virtual"), 0); }
  void TearDown() override {
    SetVirtualAudioFiles(nullptr, nullptr);
    SelectAudioBackend("sdl");
  }
  test::ManualClock clock;
};

void WriteTestWav(const std::string& path, int rate, const std::vector<int16_t>& samples) {
  WavWriter w;
  ASSERT_EQ(w.Open(path.c_str(), rate), 0);
  w.Write(samples.data(), static_cast<int>(samples.size()));
  w.Close();
}

TEST_F(VirtualAudio, PlayedToneIsRecordedAtItsLevelAndPosition) {
  test::ScratchFile out("out.wav");
  SetVirtualAudioFiles(nullptr, out.c_str());
  SoundOutput* output = nullptr;
  ASSERT_EQ(OpenAudioOutput("", &output), kDsOk);
  PlayBuffer* buffer = nullptr;
  ASSERT_EQ(CreatePlayBuffer(output, 16000, 44100, &buffer), kDsOk);
  buffer->SetFrequency(8000);
  // A 1 kHz tone in samples 800..1599 of the buffer, the rest silence.
  void* p1;
  uint32_t n1;
  ASSERT_EQ(buffer->Lock(1600, 1600, &p1, &n1, nullptr, nullptr, 0), kDsOk);
  int16_t* s = static_cast<int16_t*>(p1);
  for (int i = 0; i < 800; ++i) s[i] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
  buffer->Unlock(p1, n1, nullptr, 0);
  ASSERT_EQ(buffer->SetVolume(-600), kDsOk);  // half the amplitude
  clock.Advance(50);  // silence before the buffer starts
  VirtualAudioPump();
  buffer->Play(0);
  clock.Advance(1100);
  VirtualAudioPump();
  ReleasePlayBuffer(output, buffer);
  CloseAudioOutput(output);

  WavData wav;
  ASSERT_EQ(ReadWav(out.c_str(), &wav), 0);
  EXPECT_EQ(wav.rate, 8000);
  ASSERT_EQ(wav.count, 1150 * 8);
  // 50 ms of nothing, then 100 ms of buffer silence, then the tone for 100 ms.
  EXPECT_EQ(test::Rms(wav.samples, 1200), 0.0);
  EXPECT_NEAR(test::Rms(wav.samples + 1200, 800), 16000 * 0.5012 / std::sqrt(2.0), 60);
  EXPECT_EQ(test::Rms(wav.samples + 2000, 400), 0.0);
  // Played once: nothing after the buffer's end.
  EXPECT_EQ(test::Rms(wav.samples + 8400, wav.count - 8400), 0.0);
  FreeWav(&wav);
}

TEST_F(VirtualAudio, CaptureDeliversTheFileChunkByChunk) {
  test::ScratchFile in("in.wav");
  std::vector<int16_t> ramp(4000);
  for (int i = 0; i < 4000; ++i) ramp[i] = static_cast<int16_t>(i * 7 - 9000);
  WriteTestWav(in, 8000, ramp);
  SetVirtualAudioFiles(in.c_str(), nullptr);

  CaptureRing* ring = nullptr;
  EXPECT_EQ(OpenAudioCapture("", 44100, 3528, &ring), kDsErrBadFormat);  // the file is 8000 Hz
  ASSERT_EQ(OpenAudioCapture("", 8000, 640, &ring), kDsOk);
  EXPECT_EQ(ring->Size(), 5120u);
  ring->Start(true);
  VirtualAudioPump();  // starts the device's time line
  for (int chunk = 0; chunk < 10; ++chunk) {
    EXPECT_EQ(ring->WaitChunk(0), kWaitTimedOut) << chunk;
    clock.Advance(40);
    VirtualAudioPump();
    EXPECT_EQ(ring->WaitChunk(0), chunk % 8) << chunk;
    EXPECT_EQ(ring->WaitChunk(0), kWaitTimedOut) << "one event per chunk";
    void* p1;
    uint32_t n1;
    ASSERT_EQ(ring->Lock(static_cast<uint32_t>(chunk % 8) * 640, 640, &p1, &n1, nullptr, nullptr), kDsOk);
    const int16_t* got = static_cast<const int16_t*>(p1);
    for (int i = 0; i < 320; ++i) {
      int n = chunk * 320 + i;
      ASSERT_EQ(got[i], n < 4000 ? ramp[n] : 0) << "chunk " << chunk << " sample " << i;
    }
    ring->Unlock(p1, n1, nullptr, 0);
  }
  CloseAudioCapture(ring);
}

TEST_F(VirtualAudio, SeveralChunksLateSignalsTheLowestFirst) {
  CaptureRing* ring = nullptr;
  ASSERT_EQ(OpenAudioCapture("", 11025, 882, &ring), kDsOk);  // no file: any rate, silence
  ring->Start(true);
  VirtualAudioPump();
  clock.Advance(120);
  VirtualAudioPump();
  EXPECT_EQ(ring->WaitChunk(0), 0);
  EXPECT_EQ(ring->WaitChunk(0), 1);
  EXPECT_EQ(ring->WaitChunk(0), 2);
  EXPECT_EQ(ring->WaitChunk(0), kWaitTimedOut);
  CloseAudioCapture(ring);
}

TEST_F(VirtualAudio, OutputStaysOpenWhileBuffersRemain) {
  test::ScratchFile out("out.wav");
  SetVirtualAudioFiles(nullptr, out.c_str());
  SoundOutput* output = nullptr;
  ASSERT_EQ(OpenAudioOutput("", &output), kDsOk);
  PlayBuffer* buffer = nullptr;
  ASSERT_EQ(CreatePlayBuffer(output, 800, 8000, &buffer), kDsOk);
  void* p1;
  uint32_t n1;
  ASSERT_EQ(buffer->Lock(0, 800, &p1, &n1, nullptr, nullptr, 0), kDsOk);
  for (int i = 0; i < 400; ++i) static_cast<int16_t*>(p1)[i] = 3000;
  buffer->Unlock(p1, n1, nullptr, 0);
  buffer->Play(kPlayLooping);
  CloseAudioOutput(output);  // the opener lets go; the call's buffer still plays
  clock.Advance(100);
  VirtualAudioPump();
  ReleasePlayBuffer(output, buffer);
  WavData wav;
  ASSERT_EQ(ReadWav(out.c_str(), &wav), 0);
  ASSERT_EQ(wav.count, 800);
  EXPECT_EQ(wav.samples[799], 3000);
  FreeWav(&wav);
}

// The phone's device layer over the virtual backend.
struct ChoiceCase {
  const char* configured;  // the capture device in the configuration
  const char* opened;      // the name the device is opened by; "" the backend's default
  int index;
};

// No device named is the backend's default, followed as it changes, and never
// written into the configuration; a named device that is listed is kept by
// name; one that is not there now plays on the default while the
// configuration keeps its name for when it comes back.
TEST_F(VirtualAudio, DevicesChosenByNameOrTheDefaultAndNeverPinned) {
  const ChoiceCase cases[] = {{"", "", -1},
                              {"Virtual microphone", "Virtual microphone", 0},
                              {"A microphone that was unplugged", "", -1}};
  for (const ChoiceCase& c : cases) {
    std::strcpy(appConfig.captureDevice, c.configured);
    std::strcpy(appConfig.playbackDevice, c.configured[0] ? "Virtual speaker" : "");
    appConfig.ringDevice[0] = 0;
    EXPECT_EQ(EnumerateSoundDevices(), 2);
    EXPECT_STREQ(captureRecord.name, c.opened) << c.configured;
    EXPECT_EQ(captureRecord.index, c.index) << c.configured;
    EXPECT_STREQ(playbackRecord.name, c.configured[0] ? "Virtual speaker" : "") << c.configured;
    EXPECT_STREQ(appConfig.captureDevice, c.configured);
    EXPECT_STREQ(appConfig.playbackDevice, c.configured[0] ? "Virtual speaker" : "");
    EXPECT_STREQ(appConfig.ringDevice, "");
  }
  appConfig.captureDevice[0] = 0;
  appConfig.playbackDevice[0] = 0;
  EnumerateSoundDevices();

  test::ScratchFile in("in.wav");
  WriteTestWav(in, 8000, std::vector<int16_t>(800, 5));
  SetVirtualAudioFiles(in.c_str(), nullptr);
  ASSERT_EQ(OpenCaptureDevice(), 0);
  EXPECT_EQ(captureDevice.rate, 8000);
  EXPECT_EQ(captureDevice.chunkBytes, 640);
  EXPECT_EQ(captureDevice.ring->Size(), 5120u);
  CloseCaptureDevice();

  WriteTestWav(in, 44100, std::vector<int16_t>(800, 5));
  ASSERT_EQ(OpenCaptureDevice(), 0);
  EXPECT_EQ(captureDevice.rate, 44100);
  EXPECT_EQ(captureDevice.chunkBytes, 3528);
  CloseCaptureDevice();
}

TEST_F(VirtualAudio, SharedOutputAndPlaybackBuffer) {
  EnumerateSoundDevices();
  ASSERT_EQ(OpenSoundOutput(nullptr, true), 0);
  EXPECT_TRUE(SoundOutputReady());
  PlayBuffer* ring = nullptr;
  ASSERT_EQ(CreatePlaybackBuffer(64000, SharedSoundOutput(), &ring), 0);
  uint32_t hz = 0;
  ring->GetFrequency(&hz);
  EXPECT_EQ(hz, 8000u);
  EXPECT_EQ(ring->Size(), 64000u);
  ReleasePlaybackBuffer(SharedSoundOutput(), ring);
  OpenSoundOutput(nullptr, false);
  EXPECT_FALSE(SoundOutputReady());
  EXPECT_EQ(SharedSoundOutput(), nullptr);
}

TEST_F(VirtualAudio, NoMixerAnywhere) {
  EnumerateSoundDevices();
  EXPECT_EQ(CaptureMixer(), -1);
  EXPECT_EQ(SetMicRecordLevel(50, CaptureMixer(), false), -2);
  EXPECT_EQ(SetMicRecordLevel(0, CaptureMixer(), true), -2);
  EXPECT_EQ(UnmuteMicRecording(CaptureMixer()), -2);
  EXPECT_EQ(MuteMicMonitor(CaptureMixer()), -2);
  appConfig.outputVolume = 120;
  ApplyMixerDefaults();
  EXPECT_EQ(appConfig.outputVolume, 120u);  // nothing done without a mixer
}

// A speaker that goes away (unplugged, or its sink unloaded) leaves its play
// buffers lost; keeping the output reopens it on the default device, and the
// playout's next write restores the buffer and plays on.
TEST_F(VirtualAudio, AGoneSpeakerIsReopenedOnTheDefaultAndPlaysOn) {
  test::ScratchFile out("out.wav");
  SetVirtualAudioFiles(nullptr, out.c_str());
  appConfig.playbackDevice[0] = 0;
  EnumerateSoundDevices();
  ASSERT_EQ(OpenSoundOutput(nullptr, true), 0);
  PlayBuffer* ring = nullptr;
  ASSERT_EQ(CreatePlaybackBuffer(16000, SharedSoundOutput(), &ring), 0);
  std::vector<int16_t> tone(8000);
  for (int i = 0; i < 8000; ++i) tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
  ASSERT_EQ(WriteRing(ring, 0, tone.data(), 16000), 16000);
  ring->Play(kPlayLooping);
  EXPECT_EQ(KeepSoundOutput(), 0);  // nothing gone: nothing done
  clock.Advance(200);
  VirtualAudioPump();

  UnplugVirtualDevice(false);
  clock.Advance(200);  // the gone device plays nothing
  VirtualAudioPump();
  EXPECT_EQ(KeepSoundOutput(), 1);
  uint32_t status = 0;
  ring->GetStatus(&status);
  EXPECT_NE(status & kStatusBufferLost, 0u);
  EXPECT_EQ(KeepSoundOutput(), 0);  // reopened once
  ASSERT_EQ(WriteRing(ring, 0, tone.data(), 16000), 16000);
  ring->GetStatus(&status);
  EXPECT_EQ(status & kStatusBufferLost, 0u);
  EXPECT_NE(status & kStatusPlaying, 0u);
  clock.Advance(400);
  VirtualAudioPump();
  ReleasePlaybackBuffer(SharedSoundOutput(), ring);
  OpenSoundOutput(nullptr, false);

  WavData wav;
  ASSERT_EQ(ReadWav(out.c_str(), &wav), 0);
  ASSERT_GE(wav.count, 6000);
  double before = test::Rms(wav.samples + 400, 1200);
  double after = test::Rms(wav.samples + wav.count - 2400, 2400);
  EXPECT_NEAR(before, 8000 / std::sqrt(2.0), 300);
  EXPECT_NEAR(after, 8000 / std::sqrt(2.0), 300);  // the tone goes on after the reopen
  FreeWav(&wav);
}

TEST_F(VirtualAudio, AGoneMicrophoneIsSeenAndTheDefaultOpensInstead) {
  std::strcpy(appConfig.captureDevice, "Virtual microphone");
  EnumerateSoundDevices();
  ASSERT_EQ(OpenCaptureDevice(), 0);
  EXPECT_FALSE(CaptureDeviceGone());
  UnplugVirtualDevice(true);
  EXPECT_TRUE(CaptureDeviceGone());
  CloseCaptureDevice();
  ASSERT_EQ(OpenCaptureDevice(), 0);  // the default now
  EXPECT_FALSE(CaptureDeviceGone());
  CloseCaptureDevice();
  EXPECT_STREQ(appConfig.captureDevice, "Virtual microphone");
  appConfig.captureDevice[0] = 0;
}

}  // namespace
}  // namespace zolu
