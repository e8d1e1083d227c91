// One opened playback device: the play buffers created on it, mixed together
// in the device's callback at the device rate.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/play_buffer.h"

namespace zolu {

constexpr int kMaxPlayBuffers = 32;
constexpr int kOutputNameField = 160;

class AudioBackend;
class IdleCloser;

class SoundOutput final : public PlayWatcher {
 public:
  explicit SoundOutput(int deviceRate) : rate_(deviceRate) {}
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // kDsOk and the new buffer, or an error code (too many buffers, no memory).
  int CreateBuffer(uint32_t bytes, uint32_t formatRate, PlayBuffer** out);
  // False when the buffer is not one of this output's.
  bool ReleaseBuffer(PlayBuffer* buffer);

  // The device went away: every buffer answers DSERR_BUFFERLOST until restored.
  void MarkBuffersLost();
  // Device side: the mix of every playing buffer, clipped to 16 bits; silence
  // without moving any cursor while mixing is off.
  void Render(int16_t* out, int frames);
  int Rate() const { return rate_.load(); }
  void SetRate(int rate) { rate_.store(rate); }
  // Frames the device asks for in one callback: the buffers' write-cursor lead.
  void SetPeriod(int frames);
  int Period();
  bool AnyPlaying();
  // Off while the device is being closed, so that a buffer starting then is
  // kept whole for the device that opens next.
  void SetMixing(bool on);

  // What the device adds after the mixer has taken a sample, until it is
  // heard: the backend's buffer and the sound server's. Set by the backend.
  void SetLatencyFrames(int frames) { latencyFrames_.store(frames); }
  int LatencyFrames() const { return latencyFrames_.load(); }
  int LatencyMs() const;

  // The device the output was opened on ("" the default), for opening it again.
  void SetDeviceName(const char* name);
  const char* DeviceName() const { return deviceName_; }

  // Closes the device whenever nothing has played for graceMs, and opens it
  // again when a buffer wants to be heard. 0, or -1 when that cannot run (the
  // device then stays open).
  int StartIdleClose(AudioBackend* backend, int graceMs);
  // Before the device is closed for good: the closer ends, the device stays
  // as it is (open or closed).
  void StopIdleClose();
  IdleCloser* Idle() const { return idle_.load(); }

  void BufferWanted() override;
  void BufferStopped() override;

  uintptr_t backendHandle = 0;
  // The opener's reference plus one per play buffer: like a device object
  // whose buffers keep it alive, the device closes with the last of them.
  std::atomic<int> refs{1};

 private:
  std::mutex m_;
  PlayBuffer* buffers_[kMaxPlayBuffers] = {};
  std::atomic<int> rate_;
  int period_ = 0;
  bool mixing_ = true;  // under m_, which Render holds
  std::atomic<int> latencyFrames_{0};
  char deviceName_[kOutputNameField] = {};
  std::atomic<IdleCloser*> idle_{nullptr};
};

}  // namespace zolu
