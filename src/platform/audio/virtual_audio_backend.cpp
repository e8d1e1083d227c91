// The virtual sound device: a microphone that plays a WAV file and a speaker
// that records into one, both paced by TickMs() (the real clock, or the one a
// test installs). A thread of its own pumps while a device is open; tests may
// also pump directly after moving their clock.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/sound_result.h"
#include "platform/audio/wav_file.h"
#include "platform/clock.h"

namespace zolu {
namespace {

constexpr const char* kMicrophoneName = "Virtual microphone";
constexpr const char* kSpeakerName = "Virtual speaker";
constexpr int kPumpMs = 5;

bool IsCaptureRate(int rate) { return rate == 44100 || rate == 22050 || rate == 11025 || rate == 8000; }

bool NameMatches(const char* name, const char* device) { return !name || !*name || !std::strcmp(name, device); }

class VirtualBackend final : public AudioBackend {
 public:
  const char* Name() const override { return "virtual"; }
  int DeviceCount(bool) override { return 1; }
  int DeviceName(bool capture, int index, char* out, int size) override {
    if (index != 0) {
      CopyDeviceName("", out, size);
      return -1;
    }
    return CopyDeviceName(capture ? kMicrophoneName : kSpeakerName, out, size);
  }

  void SetFiles(const char* captureWav, const char* playbackWav) {
    std::lock_guard<std::mutex> lk(m_);
    captureWav_ = captureWav ? captureWav : "";
    playbackWav_ = playbackWav ? playbackWav : "";
    speakerUnplugged_ = microphoneUnplugged_ = false;
  }

  void SetOutputRate(int rate) {
    std::lock_guard<std::mutex> lk(m_);
    outputRate_ = rate;
  }

  void Unplug(bool capture) {
    std::lock_guard<std::mutex> lk(m_);
    if (capture) {
      microphoneUnplugged_ = true;
      if (ring_) ringGone_ = true;
    } else {
      speakerUnplugged_ = true;
      for (int i = 0; i < kOutputs; ++i)
        if (outputs_[i]) gone_[i] = true;
    }
  }

  bool OutputGone(SoundOutput* output) override {
    std::lock_guard<std::mutex> lk(m_);
    for (int i = 0; i < kOutputs; ++i)
      if (outputs_[i] == output) return gone_[i];
    return true;
  }

  bool CaptureGone(CaptureRing* ring) override {
    std::lock_guard<std::mutex> lk(m_);
    return ring != ring_ || ringGone_;
  }

  // The default speaker is the same recording: the time line goes on.
  int ReopenOutput(SoundOutput* output) override {
    std::lock_guard<std::mutex> lk(m_);
    int i = Slot(output);
    if (i < 0) return kDsErrNoDriver;
    PumpLocked();
    gone_[i] = suspended_[i] = false;
    output->SetDeviceName("");
    return kDsOk;
  }

  // Closed, the speaker records silence for the output, so the recording
  // keeps the time line of a device that was there all along.
  void SuspendOutput(SoundOutput* output) override {
    std::lock_guard<std::mutex> lk(m_);
    int i = Slot(output);
    if (i < 0) return;
    PumpLocked();
    suspended_[i] = true;
  }

  int ResumeOutput(SoundOutput* output) override {
    std::lock_guard<std::mutex> lk(m_);
    int i = Slot(output);
    if (i < 0 || (*output->DeviceName() && speakerUnplugged_)) return kDsErrNoDriver;
    PumpLocked();
    gone_[i] = suspended_[i] = false;
    return kDsOk;
  }

  int OpenOutput(const char* name, SoundOutput* output) override {
    if (!NameMatches(name, kSpeakerName)) return kDsErrNoDriver;
    {
      std::lock_guard<std::mutex> lk(m_);
      if (name && *name && speakerUnplugged_) return kDsErrNoDriver;
      int free = -1, open = 0;
      for (int i = 0; i < kOutputs; ++i) {
        if (outputs_[i]) ++open;
        else if (free < 0) free = i;
      }
      if (free < 0) return kDsErrAllocated;
      output->SetRate(outputRate_);
      output->SetPeriod(outputRate_ * kPumpMs / 1000);
      // Rendered a step at a time, each step as it falls due.
      output->SetLatencyFrames(outputRate_ * kPumpMs / 1000);
      output->SetDeviceName(name);
      // One speaker, one time line: a device reopened while the old one still
      // plays joins the recording instead of starting a new one.
      if (open == 0) {
        if (!playbackWav_.empty() && recorder_.Open(playbackWav_.c_str(), outputRate_) != 0)
          return kDsErrGeneric;
        outputStart_ = TickMs();
        NoteTime("output", outputStart_, true);
        outputFrames_ = 0;
      }
      outputs_[free] = output;
      gone_[free] = suspended_[free] = false;
    }
    StartPacer();
    return kDsOk;
  }

  void CloseOutput(SoundOutput* output) override {
    {
      std::lock_guard<std::mutex> lk(m_);
      PumpLocked();
      int open = 0;
      for (SoundOutput*& o : outputs_) {
        if (o == output) o = nullptr;
        if (o) ++open;
      }
      if (open == 0) recorder_.Close();
    }
    StopPacerIfIdle();
  }

  int OpenCapture(const char* name, CaptureRing* ring) override {
    if (!NameMatches(name, kMicrophoneName)) return kDsErrNoDriver;
    {
      std::lock_guard<std::mutex> lk(m_);
      if (name && *name && microphoneUnplugged_) return kDsErrNoDriver;
      if (ring_) return kDsErrAllocated;
      FreeWav(&wav_);
      if (!captureWav_.empty() && ReadWav(captureWav_.c_str(), &wav_) != 0) return kDsErrGeneric;
      // The file's own rate is the device's only rate, unless the phone could
      // never open it; then the samples are resampled to whatever is asked.
      if (wav_.count > 0 && IsCaptureRate(wav_.rate) && wav_.rate != ring->Rate()) {
        FreeWav(&wav_);
        return kDsErrBadFormat;
      }
      ring_ = ring;
      ringGone_ = false;
      captureStarted_ = false;
      captureFrames_ = 0;
      wavPosition_ = 0;
    }
    StartPacer();
    return kDsOk;
  }

  void CloseCapture(CaptureRing* ring) override {
    {
      std::lock_guard<std::mutex> lk(m_);
      if (ring_ != ring) return;
      ring_ = nullptr;
      FreeWav(&wav_);
    }
    StopPacerIfIdle();
  }

  int Pump() {
    std::lock_guard<std::mutex> lk(m_);
    return PumpLocked();
  }

 private:
  // Frames due since start at rate. A tick source that jumps (a test putting the
  // real clock back in place of its own) would leave weeks of frames due at
  // once and the pacer would render them for ever: more than an hour behind is
  // taken as such a jump, and the count goes on from now.
  static uint64_t Due(uint32_t& start, uint64_t frames, int rate) {
    constexpr uint32_t kJumpMs = 3600u * 1000u;
    uint32_t now = TickMs();
    if (static_cast<uint32_t>(now - start) > kJumpMs)
      start = now - static_cast<uint32_t>(frames * 1000 / static_cast<uint64_t>(rate));
    return static_cast<uint64_t>(static_cast<uint32_t>(now - start)) * static_cast<uint64_t>(rate) / 1000;
  }

  int PumpLocked() {
    int16_t block[512];
    if (AnyOutput()) {
      int16_t part[512];
      uint64_t due = Due(outputStart_, outputFrames_, outputRate_);
      while (outputFrames_ < due) {
        int n = due - outputFrames_ < 512 ? static_cast<int>(due - outputFrames_) : 512;
        int32_t sum[512] = {};
        for (int k = 0; k < kOutputs; ++k) {
          SoundOutput* o = outputs_[k];
          if (!o || gone_[k] || suspended_[k]) continue;
          o->Render(part, n);
          for (int i = 0; i < n; ++i) sum[i] += part[i];
        }
        for (int i = 0; i < n; ++i) block[i] = static_cast<int16_t>(sum[i] > 32767 ? 32767 : (sum[i] < -32768 ? -32768 : sum[i]));
        recorder_.Write(block, n);
        outputFrames_ += static_cast<uint64_t>(n);
      }
    }
    if (ring_ && !ringGone_) {
      if (!ring_->Capturing()) {
        captureStarted_ = false;
      } else {
        if (!captureStarted_) {
          captureStarted_ = true;
          captureStart_ = TickMs();
          NoteTime("capture", captureStart_, false);
          captureFrames_ = 0;
        }
        uint64_t due = Due(captureStart_, captureFrames_, ring_->Rate());
        while (captureFrames_ < due) {
          int n = due - captureFrames_ < 512 ? static_cast<int>(due - captureFrames_) : 512;
          for (int i = 0; i < n; ++i) block[i] = NextMicrophoneSample();
          ring_->Push(block, n);
          captureFrames_ += static_cast<uint64_t>(n);
        }
      }
    }
    return static_cast<int>(outputFrames_);
  }

  // "<playback wav>.times" records when the speaker's first frame and the
  // microphone's first sample happened (TickMs, the system's monotonic clock),
  // so that tests can measure delays between the files of two processes.
  void NoteTime(const char* what, uint32_t tick, bool fresh) {
    if (playbackWav_.empty()) return;
    FILE* f = std::fopen((playbackWav_ + ".times").c_str(), fresh ? "w" : "a");
    if (!f) return;
    std::fprintf(f, "%s %u\n", what, tick);
    std::fclose(f);
  }

  int Slot(const SoundOutput* output) const {
    for (int i = 0; i < kOutputs; ++i)
      if (outputs_[i] == output) return i;
    return -1;
  }

  bool AnyOutput() const {
    for (SoundOutput* o : outputs_)
      if (o) return true;
    return false;
  }

  int16_t NextMicrophoneSample() {
    if (wav_.count <= 0) return 0;
    // wavPosition_ counts ring-rate samples; map it onto the file's rate.
    uint64_t source = wav_.rate == ring_->Rate()
                          ? wavPosition_
                          : wavPosition_ * static_cast<uint64_t>(wav_.rate) / static_cast<uint64_t>(ring_->Rate());
    ++wavPosition_;
    return source < static_cast<uint64_t>(wav_.count) ? wav_.samples[source] : 0;
  }

  void StartPacer() {
    std::lock_guard<std::mutex> lk(threadMutex_);
    if (pacer_.joinable()) return;
    stop_.store(false);
    pacer_ = std::thread([this] {
      while (!stop_.load()) {
        Pump();
        SleepMs(kPumpMs);
      }
    });
  }

  void StopPacerIfIdle() {
    std::lock_guard<std::mutex> lk(threadMutex_);
    {
      std::lock_guard<std::mutex> state(m_);
      if (AnyOutput() || ring_) return;
    }
    if (!pacer_.joinable()) return;
    stop_.store(true);
    pacer_.join();
  }

  std::mutex m_;
  std::string captureWav_;
  std::string playbackWav_;
  static constexpr int kOutputs = 4;
  SoundOutput* outputs_[kOutputs] = {};
  bool gone_[kOutputs] = {};
  bool suspended_[kOutputs] = {};
  bool speakerUnplugged_ = false;
  bool microphoneUnplugged_ = false;
  bool ringGone_ = false;
  int outputRate_ = kVirtualOutputRate;
  uint32_t outputStart_ = 0;
  uint64_t outputFrames_ = 0;
  WavWriter recorder_;
  CaptureRing* ring_ = nullptr;
  bool captureStarted_ = false;
  uint32_t captureStart_ = 0;
  uint64_t captureFrames_ = 0;
  uint64_t wavPosition_ = 0;
  WavData wav_;

  std::mutex threadMutex_;
  std::thread pacer_;
  std::atomic<bool> stop_{false};
};

VirtualBackend& Instance() {
  static VirtualBackend backend;
  return backend;
}

}  // namespace

AudioBackend* VirtualAudioBackend() { return &Instance(); }

void SetVirtualAudioFiles(const char* captureWav, const char* playbackWav) {
  Instance().SetFiles(captureWav, playbackWav);
}

void SetVirtualOutputRate(int rate) { Instance().SetOutputRate(rate > 0 ? rate : kVirtualOutputRate); }

void UnplugVirtualDevice(bool capture) { Instance().Unplug(capture); }

int VirtualAudioPump() {
  if (std::strcmp(AudioBackendName(), "virtual") != 0) return -1;
  return Instance().Pump();
}

}  // namespace zolu
