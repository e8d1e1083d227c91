#include "platform/audio/sound_output.h"

#include <new>

#include "platform/audio/sound_result.h"

namespace zolu {

SoundOutput::~SoundOutput() {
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
    bool memory = buffer != nullptr && bytes >= 4 && !(bytes & 1) && formatRate >= kFrequencyMin &&
                  formatRate <= kFrequencyMax;
    delete buffer;
    return memory || !buffer ? kDsErrOutOfMemory : kDsErrInvalidParam;
  }
  buffer->SetDeviceLead(period_, rate_);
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

void SoundOutput::MarkBuffersLost() {
  std::lock_guard<std::mutex> lk(m_);
  for (PlayBuffer* b : buffers_)
    if (b) b->MarkLost();
}

void SoundOutput::Render(int16_t* out, int frames) {
  constexpr int kBlock = 512;
  int32_t acc[kBlock];
  std::lock_guard<std::mutex> lk(m_);
  for (int done = 0; done < frames;) {
    int n = frames - done < kBlock ? frames - done : kBlock;
    for (int i = 0; i < n; ++i) acc[i] = 0;
    for (PlayBuffer* b : buffers_)
      if (b) b->MixInto(acc, n, rate_);
    for (int i = 0; i < n; ++i) {
      int32_t v = acc[i];
      out[done + i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    done += n;
  }
}

}  // namespace zolu
