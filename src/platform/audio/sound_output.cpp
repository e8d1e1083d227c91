/*
 * Keeps up to 32 play buffers in fixed slots and mixes them into one 16-bit stream when the device
 * calls Render. The mutex held while mixing is also held to add or delete a buffer, so none can
 * vanish in the middle of a block. Buffers report back through BufferWanted and BufferStopped,
 * which take no lock here and pass the news to the idle closer if there is one.
 */
#include "platform/audio/sound_output.h"

#include <new>

#include "platform/audio/audio_backend.h"
#include "platform/audio/idle_closer.h"
#include "platform/audio/sound_result.h"

namespace zolu {

SoundOutput::~SoundOutput() {
  StopIdleClose();
  std::lock_guard<std::mutex> lk(m_);
  for (PlayBuffer*& b : buffers_) {
    delete b;
    b = nullptr;
  }
}

int SoundOutput::CreateBuffer(uint32_t bytes, uint32_t formatRate, PlayBuffer** out) {
  if (!out) return kDsErrInvalidParam;
  *out = nullptr;
  PlayBuffer* buffer = new (std::nothrow) PlayBuffer(bytes, formatRate);
  if (!buffer || !buffer->Valid()) {
    // An invalid buffer does not say why, so the arguments are checked again: 4096 bytes at 8000
    // Hz is reported as out of memory, 4095 bytes as a bad parameter.
    bool memory = buffer != nullptr && bytes >= 4 && !(bytes & 1) && formatRate >= kFrequencyMin &&
                  formatRate <= kFrequencyMax;
    delete buffer;
    return memory || !buffer ? kDsErrOutOfMemory : kDsErrInvalidParam;
  }
  buffer->SetDeviceLead(period_, rate_);
  buffer->SetWatcher(this);
  std::lock_guard<std::mutex> lk(m_);
  for (PlayBuffer*& slot : buffers_) {
    if (!slot) {
      slot = buffer;
      *out = buffer;
      return kDsOk;
    }
  }
  delete buffer;
  return kDsErrAllocated;
}

bool SoundOutput::ReleaseBuffer(PlayBuffer* buffer) {
  if (!buffer) return false;
  std::lock_guard<std::mutex> lk(m_);
  for (PlayBuffer*& slot : buffers_) {
    // Only the pointers are compared, so a buffer that is not in a slot is never dereferenced.
    if (slot == buffer) {
      delete slot;
      slot = nullptr;
      return true;
    }
  }
  return false;
}

void SoundOutput::SetPeriod(int frames) {
  std::lock_guard<std::mutex> lk(m_);
  period_ = frames;
  for (PlayBuffer* b : buffers_)
    if (b) b->SetDeviceLead(frames, rate_);
}

int SoundOutput::Period() {
  std::lock_guard<std::mutex> lk(m_);
  return period_;
}

void SoundOutput::MarkBuffersLost() {
  std::lock_guard<std::mutex> lk(m_);
  for (PlayBuffer* b : buffers_)
    if (b) b->MarkLost();
}

bool SoundOutput::AnyPlaying() {
  std::lock_guard<std::mutex> lk(m_);
  for (PlayBuffer* b : buffers_)
    if (b && b->Playing()) return true;
  return false;
}

void SoundOutput::SetMixing(bool on) {
  std::lock_guard<std::mutex> lk(m_);
  mixing_ = on;
}

int SoundOutput::LatencyMs() const {
  int rate = rate_.load();
  // Adding half the rate rounds to the nearest millisecond: 100 frames at 8000 Hz are 12.5 ms and
  // give 13.
  return rate > 0 ? (latencyFrames_.load() * 1000 + rate / 2) / rate : 0;
}

void SoundOutput::SetDeviceName(const char* name) { CopyDeviceName(name, deviceName_, kOutputNameField); }

int SoundOutput::StartIdleClose(AudioBackend* backend, int graceMs) {
  if (idle_.load() || !backend || graceMs <= 0) return -1;
  IdleCloser* idle = new (std::nothrow) IdleCloser(this, backend, graceMs);
  if (!idle) return -1;
  idle_.store(idle);
  if (idle->Start() != 0) {
    idle_.store(nullptr);
    delete idle;
    return -1;
  }
  return 0;
}

// Called when no buffer is left, so no buffer can be telling the closer
// anything while it goes.
void SoundOutput::StopIdleClose() {
  // The pointer is cleared before the delete, so later notices find no closer, and a second call,
  // such as the destructor's, deletes null and does nothing.
  IdleCloser* idle = idle_.exchange(nullptr);
  delete idle;  // joins its thread
}

void SoundOutput::BufferWanted() {
  if (IdleCloser* idle = idle_.load()) idle->Wanted();
}

void SoundOutput::BufferStopped() {
  if (IdleCloser* idle = idle_.load()) idle->Stopped();
}

void SoundOutput::Render(int16_t* out, int frames) {
  constexpr int kBlock = 512;
  int32_t acc[kBlock];
  std::lock_guard<std::mutex> lk(m_);
  if (!mixing_) {
    for (int i = 0; i < frames; ++i) out[i] = 0;
    return;
  }
  for (int done = 0; done < frames;) {
    // The accumulator holds 512 frames, so a request for 1200 is mixed as 512, 512 and 176.
    int n = frames - done < kBlock ? frames - done : kBlock;
    for (int i = 0; i < n; ++i) acc[i] = 0;
    for (PlayBuffer* b : buffers_)
      if (b) b->MixInto(acc, n, rate_);
    for (int i = 0; i < n; ++i) {
      // Clipped only after all buffers are added: 30000 + 10000 - 15000 comes out as 25000, while
      // 40000 alone becomes 32767.
      int32_t v = acc[i];
      out[done + i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    done += n;
  }
}

}  // namespace zolu
