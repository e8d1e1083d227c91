// An output closes its device when nothing has played for a while and opens it
// again when a buffer wants to be heard, without a buffer noticing: on a fake
// device that works as SDL's does (a thread of its own calls the mixer while
// the device is open; closing waits for that thread and drops what the sound
// server had not played yet), and on the virtual speaker through the device
// layer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/sound_devices.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/idle_closer.h"
#include "platform/audio/wav_file.h"
#include "storage/app_config.h"
#include "unit/platform/audio/audio_test_support.h"

namespace zolu {

__attribute__((weak)) AppConfig appConfig;

namespace {

constexpr int kRate = 8000;
constexpr int kBlock = 32;
// Blocks the server still holds when a device closes: they are never heard.
constexpr int kServerBlocks = 2;

class FakeDevice final : public AudioBackend {
 public:
  ~FakeDevice() override { Halt(); }
  const char* Name() const override { return "fake"; }
  int DeviceCount(bool) override { return 1; }
  int DeviceName(bool, int, char* out, int size) override { return CopyDeviceName("Fake", out, size); }
  int OpenOutput(const char* name, SoundOutput* output) override {
    if (name && *name && gone) return kDsErrNoDriver;
    if (noDefault) return kDsErrNoDriver;
    output->SetDeviceName(name);
    output->SetRate(kRate);
    output->SetPeriod(kBlock);
    Run(output);
    return kDsOk;
  }
  void CloseOutput(SoundOutput*) override { Halt(); }
  int OpenCapture(const char*, CaptureRing*) override { return kDsErrNoDriver; }
  void CloseCapture(CaptureRing*) override {}
  void SuspendOutput(SoundOutput*) override {
    ++suspends;
    if (whileClosing) whileClosing();
    Halt();
  }
  int ResumeOutput(SoundOutput* output) override {
    ++resumes;
    if (*output->DeviceName() && gone) return kDsErrNoDriver;
    Run(output);
    return kDsOk;
  }

  void MeasureOutput(SoundOutput* output) override {
    ++measures;
    output->SetLatencyFrames(kMeasuredFrames);
  }
  static constexpr int kMeasuredFrames = 777;

  // Everything that reached the speaker, in order.
  std::vector<int16_t> Heard() {
    std::lock_guard<std::mutex> lk(m_);
    return heard_;
  }
  // Waits until the device thread has called the mixer n more times.
  void WaitBlocks(int n) {
    std::unique_lock<std::mutex> lk(m_);
    uint64_t until = blocks_ + static_cast<uint64_t>(n);
    rendered_.wait_for(lk, std::chrono::seconds(5), [&] { return blocks_ >= until; });
  }

  std::atomic<int> suspends{0};
  std::atomic<int> resumes{0};
  std::atomic<int> measures{0};
  std::atomic<bool> gone{false};       // the named device is not there now
  std::atomic<bool> noDefault{false};  // nor is any other
  std::function<void()> whileClosing;  // runs in SuspendOutput, the device still running

 private:
  void Run(SoundOutput* output) {
    Halt();
    running_.store(true);
    thread_ = std::thread([this, output] {
      int16_t block[kBlock];
      while (running_.load()) {
        output->Render(block, kBlock);
        {
          std::lock_guard<std::mutex> lk(m_);
          pending_.insert(pending_.end(), block, block + kBlock);
          // The server plays what it has held for kServerBlocks blocks.
          size_t keep = static_cast<size_t>(kServerBlocks * kBlock);
          if (pending_.size() > keep) {
            size_t n = pending_.size() - keep;
            heard_.insert(heard_.end(), pending_.begin(), pending_.begin() + static_cast<long>(n));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
          }
          ++blocks_;
        }
        rendered_.notify_all();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
  }
  void Halt() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lk(m_);
    pending_.clear();  // a closed stream's queue is dropped, not played
  }

  std::mutex m_;
  std::condition_variable rendered_;
  std::vector<int16_t> heard_;
  std::vector<int16_t> pending_;
  uint64_t blocks_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// A recognisable sound: no zero sample, different in every round.
std::vector<int16_t> Marker(int samples, int round) {
  std::vector<int16_t> m(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) m[static_cast<size_t>(i)] = static_cast<int16_t>(100 + round * 1000 + i * 3);
  return m;
}

void Write(PlayBuffer* b, const std::vector<int16_t>& samples) {
  void* p1;
  uint32_t n1;
  void* p2;
  uint32_t n2;
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, kLockEntireBuffer), kDsOk);
  std::memset(p1, 0, n1);
  std::memcpy(p1, samples.data(), samples.size() * 2);
  b->Unlock(p1, n1, p2, n2);
}

// Where the whole marker sits in what was heard, or -1 when it is not there
// in one piece.
long FindWhole(const std::vector<int16_t>& heard, const std::vector<int16_t>& marker) {
  for (size_t at = 0; at + marker.size() <= heard.size(); ++at)
    if (heard[at] == marker[0] && std::equal(marker.begin(), marker.end(), heard.begin() + static_cast<long>(at)))
      return static_cast<long>(at);
  return -1;
}

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class IdleClose : public testing::Test {
 protected:
  void Open(const char* name, int graceMs) {
    ASSERT_EQ(device.OpenOutput(name, &output), kDsOk);
    ASSERT_EQ(output.StartIdleClose(&device, graceMs), 0);
    ASSERT_EQ(output.CreateBuffer(2 * 400, kRate, &buffer), kDsOk);
  }
  void TearDown() override {
    output.StopIdleClose();
    device.CloseOutput(&output);
  }
  // Plays the marker once and waits until it has been played.
  void PlayOnce(const std::vector<int16_t>& marker) {
    Write(buffer, marker);
    ASSERT_EQ(buffer->Play(0), kDsOk);
    ASSERT_TRUE(WaitUntil([&] { return !buffer->Playing(); }));
  }
  // Whether the first `samples` of the marker reach the speaker in one piece
  // (they pass the server's queue a moment after the mixer took them).
  bool Heard(const std::vector<int16_t>& marker, size_t samples) {
    std::vector<int16_t> start(marker.begin(), marker.begin() + static_cast<long>(samples));
    return WaitUntil([&] { return FindWhole(device.Heard(), start) >= 0; }, 2000);
  }
  FakeDevice device;
  SoundOutput output{kRate};
  PlayBuffer* buffer = nullptr;
};

TEST_F(IdleClose, ClosesAfterTheGraceAndABufferPlayedRightAfterIsHeardWhole) {
  Open("", 100);
  ASSERT_TRUE(output.Idle()->WaitOpen(false, 5000));
  EXPECT_EQ(device.suspends.load(), 1);
  EXPECT_EQ(device.resumes.load(), 0);
  std::vector<int16_t> marker = Marker(400, 1);
  PlayOnce(marker);
  EXPECT_EQ(device.resumes.load(), 1);
  EXPECT_TRUE(Heard(marker, marker.size())) << "the start of the sound was lost";
  // And it closes again once the sound is over.
  ASSERT_TRUE(output.Idle()->WaitOpen(false, 5000));
  EXPECT_EQ(device.suspends.load(), 2);
}

TEST_F(IdleClose, APlayingBufferKeepsTheDeviceOpenAndItsStopStartsTheGrace) {
  Open("", 20);
  Write(buffer, Marker(400, 2));
  ASSERT_EQ(buffer->Play(kPlayLooping), kDsOk);
  ASSERT_TRUE(output.Idle()->WaitOpen(true, 5000));
  int closes = device.suspends.load();
  // Many grace periods with a sound going on.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(device.suspends.load(), closes);
  EXPECT_TRUE(WaitUntil([&] { return !device.Heard().empty(); }));
  ASSERT_EQ(buffer->Stop(), kDsOk);
  ASSERT_TRUE(output.Idle()->WaitOpen(false, 5000));
  EXPECT_EQ(device.suspends.load(), closes + 1);
}

// The closer looked, found nothing playing and started closing; a buffer
// starts then, and the device thread goes on calling the mixer before it is
// stopped. None of the buffer is spent on the closing device.
TEST_F(IdleClose, ABufferStartedWhileTheDeviceClosesIsHeardWholeOnTheNextOne) {
  std::vector<int16_t> marker = Marker(400, 3);
  bool started = false;
  device.whileClosing = [&] {
    if (started) return;
    started = true;
    Write(buffer, marker);
    buffer->Play(0);
    device.WaitBlocks(kServerBlocks + 3);
  };
  Open("", 100);
  ASSERT_TRUE(WaitUntil([&] { return device.resumes.load() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return !buffer->Playing(); }));
  EXPECT_TRUE(Heard(marker, marker.size())) << "part of the sound went to the closing device";
}

// Sounds started at any moment around the closing and the opening: each
// one's start is heard. (A grace this short would cut the ends of sounds that
// are still in the server's queue; the phone's is seconds long.)
TEST_F(IdleClose, SoundsStartedAroundTheClosingAllKeepTheirStart) {
  Open("", 4);
  for (int round = 0; round < 30; ++round) {
    std::this_thread::sleep_for(std::chrono::microseconds(500 * (round % 13)));
    std::vector<int16_t> marker = Marker(200, round);
    PlayOnce(marker);
    EXPECT_TRUE(Heard(marker, 64)) << "round " << round;
  }
  EXPECT_GT(device.suspends.load(), 5) << "the closing was not exercised";
}

// The device the output was opened on went away while closed: the default
// takes over at once and the sound plays there, nothing lost.
TEST_F(IdleClose, ANamedDeviceGoneWhileClosedGivesWayToTheDefault) {
  Open("Fake headset", 100);
  EXPECT_STREQ(output.DeviceName(), "Fake headset");
  ASSERT_TRUE(output.Idle()->WaitOpen(false, 5000));
  device.gone.store(true);
  std::vector<int16_t> marker = Marker(400, 4);
  PlayOnce(marker);
  EXPECT_EQ(device.resumes.load(), 1);
  EXPECT_STREQ(output.DeviceName(), "");
  EXPECT_TRUE(Heard(marker, marker.size()));
  uint32_t status = 0;
  buffer->GetStatus(&status);
  EXPECT_EQ(status & kStatusBufferLost, 0u);
}

TEST_F(IdleClose, NoDeviceAtAllLeavesTheOutputLostForTheDeviceLayerToReopen) {
  Open("Fake headset", 30);
  ASSERT_TRUE(output.Idle()->WaitOpen(false, 5000));
  device.gone.store(true);
  device.noDefault.store(true);
  Write(buffer, Marker(400, 5));
  ASSERT_EQ(buffer->Play(0), kDsOk);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lk(output.Idle()->device());
    return output.Idle()->Lost();
  }));
  std::lock_guard<std::mutex> lk(output.Idle()->device());
  EXPECT_FALSE(output.Idle()->ClosedWhileIdle());
}

// What the server grants is asked once the device has settled, and again
// after it opened anew.
TEST_F(IdleClose, TheDeviceIsMeasuredOnceOpenAndAgainAfterEachOpening) {
  Open("", 700);
  EXPECT_EQ(output.LatencyFrames(), 0);
  ASSERT_TRUE(WaitUntil([&] { return device.measures.load() == 1; }));
  EXPECT_EQ(output.LatencyFrames(), FakeDevice::kMeasuredFrames);
  ASSERT_TRUE(output.Idle()->WaitOpen(false, 5000));
  int measured = device.measures.load();  // and never while closed
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(device.measures.load(), measured);
  output.SetLatencyFrames(0);
  Write(buffer, Marker(400, 8));
  ASSERT_EQ(buffer->Play(kPlayLooping), kDsOk);
  ASSERT_TRUE(WaitUntil([&] { return device.measures.load() == measured + 1; }));
  EXPECT_EQ(output.LatencyFrames(), FakeDevice::kMeasuredFrames);
  buffer->Stop();
}

// Through the device layer on the virtual speaker, on the real clock.
class VirtualIdleClose : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SelectAudioBackend("virtual"), 0);
    SetOutputIdleClose(40);
  }
  void TearDown() override {
    SetOutputIdleClose(-1);
    SetVirtualAudioFiles(nullptr, nullptr);
    SelectAudioBackend("sdl");
  }
};

std::vector<int16_t> Recorded(const char* path) {
  WavData wav;
  std::vector<int16_t> out;
  if (ReadWav(path, &wav) != 0) return out;
  out.assign(wav.samples, wav.samples + wav.count);
  FreeWav(&wav);
  return out;
}

TEST_F(VirtualIdleClose, TheRecordingKeepsItsTimeLineAndTheSoundAfterTheCloseIsWhole) {
  test::ScratchFile out("out.wav");
  SetVirtualAudioFiles(nullptr, out.c_str());
  SoundOutput* output = nullptr;
  ASSERT_EQ(OpenAudioOutput("", &output), kDsOk);
  PlayBuffer* buffer = nullptr;
  ASSERT_EQ(CreatePlayBuffer(output, 1600, kVirtualOutputRate, &buffer), kDsOk);
  auto opened = std::chrono::steady_clock::now();
  ASSERT_NE(output->Idle(), nullptr);
  ASSERT_TRUE(output->Idle()->WaitOpen(false, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // closed for a while
  std::vector<int16_t> marker = Marker(800, 6);
  Write(buffer, marker);
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(buffer->Play(0), kDsOk);
  ASSERT_TRUE(WaitUntil([&] { return !buffer->Playing(); }));
  EXPECT_GE(output->Idle()->Opens(), 1);
  ReleasePlayBuffer(output, buffer);
  CloseAudioOutput(output);

  std::vector<int16_t> heard = Recorded(out.c_str());
  long at = FindWhole(heard, marker);
  ASSERT_GE(at, 0);
  // Silence stood in for the closed device: the sound sits where it was
  // started, not where the device had stopped recording.
  long startedAt = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(started - opened).count() * kVirtualOutputRate / 1000);
  EXPECT_GE(at, startedAt - kVirtualOutputRate / 20);
}

TEST_F(VirtualIdleClose, ASpeakerUnpluggedWhileClosedPlaysTheNextSoundOnTheDefault) {
  test::ScratchFile out("out.wav");
  SetVirtualAudioFiles(nullptr, out.c_str());
  SoundOutput* output = nullptr;
  ASSERT_EQ(OpenAudioOutput("Virtual speaker", &output), kDsOk);
  PlayBuffer* buffer = nullptr;
  ASSERT_EQ(CreatePlayBuffer(output, 1600, kVirtualOutputRate, &buffer), kDsOk);
  ASSERT_TRUE(output->Idle()->WaitOpen(false, 5000));
  UnplugVirtualDevice(false);
  EXPECT_EQ(RecoverAudioOutput(output), 0);  // closed: nothing to have gone
  std::vector<int16_t> marker = Marker(800, 7);
  Write(buffer, marker);
  ASSERT_EQ(buffer->Play(0), kDsOk);
  ASSERT_TRUE(WaitUntil([&] { return !buffer->Playing(); }));
  EXPECT_EQ(RecoverAudioOutput(output), 0);
  EXPECT_STREQ(output->DeviceName(), "");
  ReleasePlayBuffer(output, buffer);
  CloseAudioOutput(output);
  EXPECT_GE(FindWhole(Recorded(out.c_str()), marker), 0);
}

TEST_F(VirtualIdleClose, TheSharedOutputReportsTheSpeakersStepAsItsLatency) {
  EXPECT_EQ(SoundOutputLatencyMs(), 0);  // nothing open
  EnumerateSoundDevices();
  ASSERT_EQ(OpenSoundOutput(nullptr, true), 0);
  EXPECT_EQ(SoundOutputLatencyMs(), 5);
  EXPECT_EQ(SharedSoundOutput()->LatencyFrames(), kVirtualOutputRate * 5 / 1000);
  OpenSoundOutput(nullptr, false);
  EXPECT_EQ(SoundOutputLatencyMs(), 0);
}

}  // namespace
}  // namespace zolu
