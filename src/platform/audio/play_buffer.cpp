#include "platform/audio/play_buffer.h"

#include <cmath>
#include <cstdlib>

#include "platform/audio/locked_region.h"
#include "platform/audio/sound_result.h"

namespace zolu {

PlayBuffer::PlayBuffer(uint32_t bytes, uint32_t formatRate) : formatRate_(formatRate), frequency_(formatRate) {
  if (bytes < 4 || (bytes & 1) || formatRate < kFrequencyMin || formatRate > kFrequencyMax) return;
  data_ = static_cast<int16_t*>(std::calloc(bytes / 2, sizeof(int16_t)));
  if (!data_) return;
  size_ = bytes;
  samples_ = bytes / 2;
}

PlayBuffer::~PlayBuffer() { std::free(data_); }

uint32_t PlayBuffer::WriteLead() const {
  if (leadRate_ <= 0) return 0;
  uint64_t samples = (static_cast<uint64_t>(leadFrames_) * frequency_ + leadRate_ - 1) / leadRate_;
  return static_cast<uint32_t>(samples * 2 % size_);
}

int PlayBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> lk(m_);
  uint32_t p = position_ * 2;
  if (play) *play = p;
  if (write) *write = playing_ ? (p + WriteLead()) % size_ : p;
  return kDsOk;
}

int PlayBuffer::SetCurrentPosition(uint32_t play) {
  std::lock_guard<std::mutex> lk(m_);
  if (play >= size_) return kDsErrInvalidParam;
  position_ = play / 2;
  fraction_ = 0;
  return kDsOk;
}

int PlayBuffer::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes, uint32_t flags) {
  if (!first || !firstBytes) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  if (lost_) return kDsErrBufferLost;
  if (locked_) return kDsErrInvalidCall;
  if (flags & kLockEntireBuffer) bytes = size_;
  if (flags & kLockFromWriteCursor) {
    uint32_t p = position_ * 2;
    offset = playing_ ? (p + WriteLead()) % size_ : p;
  }
  int r = SplitRegion(data_, size_, offset, bytes, first, firstBytes, second, secondBytes);
  if (r == kDsOk) locked_ = true;
  return r;
}

int PlayBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (!locked_) return kDsErrInvalidCall;
    locked_ = false;
  }
  unlocked_.notify_all();
  return kDsOk;
}

int PlayBuffer::Play(uint32_t flags) {
  std::lock_guard<std::mutex> lk(m_);
  if (lost_) return kDsErrBufferLost;
  playing_ = true;
  looping_ = (flags & kPlayLooping) != 0;
  return kDsOk;
}

int PlayBuffer::Stop() {
  std::lock_guard<std::mutex> lk(m_);
  playing_ = false;
  return kDsOk;
}

int PlayBuffer::GetStatus(uint32_t* status) {
  if (!status) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  *status = (playing_ ? kStatusPlaying : 0) | (lost_ ? kStatusBufferLost : 0) |
            (playing_ && looping_ ? kStatusLooping : 0);
  return kDsOk;
}

int PlayBuffer::SetVolume(int hundredthsDb) {
  if (hundredthsDb < kVolumeMin || hundredthsDb > kVolumeMax) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  volume_ = hundredthsDb;
  // The bottom of the scale is silence, not a faint whisper.
  gain_ = hundredthsDb <= kVolumeMin ? 0.0f : static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
  return kDsOk;
}

int PlayBuffer::GetVolume(int* hundredthsDb) {
  if (!hundredthsDb) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  *hundredthsDb = volume_;
  return kDsOk;
}

int PlayBuffer::SetFrequency(uint32_t hz) {
  if (hz == 0) hz = formatRate_;
  if (hz < kFrequencyMin || hz > kFrequencyMax) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  frequency_ = hz;
  return kDsOk;
}

int PlayBuffer::GetFrequency(uint32_t* hz) {
  if (!hz) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  *hz = frequency_;
  return kDsOk;
}

int PlayBuffer::Restore() {
  std::lock_guard<std::mutex> lk(m_);
  lost_ = false;
  return kDsOk;
}

void PlayBuffer::MarkLost() {
  std::lock_guard<std::mutex> lk(m_);
  lost_ = true;
  playing_ = false;
}

void PlayBuffer::SetDeviceLead(int frames, int deviceRate) {
  std::lock_guard<std::mutex> lk(m_);
  leadFrames_ = frames;
  leadRate_ = deviceRate;
}

void PlayBuffer::MixInto(int32_t* acc, int frames, int deviceRate) {
  std::unique_lock<std::mutex> lk(m_);
  unlocked_.wait(lk, [this] { return !locked_; });
  if (!playing_ || !data_ || deviceRate <= 0) return;
  // Exact rational stepping: the cursor moves frequency/deviceRate samples per
  // frame with the remainder kept in units of 1/deviceRate, so it never drifts.
  const uint32_t rate = static_cast<uint32_t>(deviceRate);
  if (fraction_ >= rate) fraction_ = 0;
  for (int i = 0; i < frames; ++i) {
    uint32_t index = position_;
    float sample = data_[index];
    if (fraction_) {
      uint32_t next = index + 1 < samples_ ? index + 1 : (looping_ ? 0 : index);
      sample += (data_[next] - data_[index]) * (static_cast<float>(fraction_) / static_cast<float>(rate));
    }
    acc[i] += static_cast<int32_t>(std::lrint(sample * gain_));
    fraction_ += frequency_;
    position_ += fraction_ / rate;
    fraction_ %= rate;
    if (position_ >= samples_) {
      if (looping_) {
        position_ %= samples_;
      } else {
        position_ = 0;
        fraction_ = 0;
        playing_ = false;
        return;
      }
    }
  }
}

}  // namespace zolu
