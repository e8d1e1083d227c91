// One opened playback device: the play buffers created on it, mixed together
// in the device's callback at the device rate.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio/play_buffer.h"

namespace zolu {

constexpr int kMaxPlayBuffers = 32;

class SoundOutput {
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
  // Device side: the mix of every playing buffer, clipped to 16 bits.
  void Render(int16_t* out, int frames);
  int Rate() const { return rate_; }
  void SetRate(int rate) { rate_ = rate; }
  // Frames the device asks for in one callback: the buffers' write-cursor lead.
  void SetPeriod(int frames);

  uintptr_t backendHandle = 0;
  // The opener's reference plus one per play buffer: like a device object
  // whose buffers keep it alive, the device closes with the last of them.
  std::atomic<int> refs{1};

 private:
  std::mutex m_;
  PlayBuffer* buffers_[kMaxPlayBuffers] = {};
  int rate_;
  int period_ = 0;
};

}  // namespace zolu
