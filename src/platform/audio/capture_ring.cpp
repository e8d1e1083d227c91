/*
 * Takes samples from the device into a ring of chunks and wakes a reader as each chunk fills. The
 * device thread calls Push, which sets a flag per completed chunk; the reader collects the flags
 * in order through WaitChunk and reaches the data through Lock and Unlock. Push waits while a
 * region is locked, so a reader should hold it briefly.
 */
#include "platform/audio/capture_ring.h"

#include <chrono>
#include <cstdlib>

#include "platform/audio/locked_region.h"
#include "platform/audio/sound_result.h"

namespace zolu {

CaptureRing::CaptureRing(int rate, int chunkBytes) : rate_(rate), chunk_(chunkBytes) {
  // A chunk must hold whole 16-bit samples. Returning here leaves data_ null, which Valid()
  // reports, and the opener must check that before using the ring.
  if (rate <= 0 || chunkBytes < 2 || (chunkBytes & 1)) return;
  size_ = static_cast<uint32_t>(chunkBytes) * kCaptureChunks;
  data_ = static_cast<int16_t*>(std::calloc(size_ / 2, sizeof(int16_t)));
  if (!data_) size_ = 0;
}

CaptureRing::~CaptureRing() { std::free(data_); }

// Position and pending chunk flags are kept, so capturing goes on where Stop left it.
int CaptureRing::Start(bool looping) {
  std::lock_guard<std::mutex> lk(m_);
  capturing_ = true;
  looping_ = looping;
  return kDsOk;
}

int CaptureRing::Stop() {
  std::lock_guard<std::mutex> lk(m_);
  capturing_ = false;
  return kDsOk;
}

bool CaptureRing::Capturing() {
  std::lock_guard<std::mutex> lk(m_);
  return capturing_;
}

int CaptureRing::GetCurrentPosition(uint32_t* capture, uint32_t* read) {
  std::lock_guard<std::mutex> lk(m_);
  if (capture) *capture = position_;
  if (read) *read = position_;
  return kDsOk;
}

int CaptureRing::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                      uint32_t* secondBytes) {
  if (!first || !firstBytes) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  if (locked_) return kDsErrInvalidCall;
  int r = SplitRegion(data_, size_, offset, bytes, first, firstBytes, second, secondBytes);
  if (r == kDsOk) locked_ = true;
  return r;
}

int CaptureRing::Unlock(void*, uint32_t, void*, uint32_t) {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (!locked_) return kDsErrInvalidCall;
    locked_ = false;
  }
  // Wakes a Push held up by the lock, after m_ is released so that it can take it at once.
  unlocked_.notify_all();
  return kDsOk;
}

int CaptureRing::WaitChunk(int timeoutMs) {
  std::unique_lock<std::mutex> lk(m_);
  auto any = [this] {
    for (bool e : events_)
      if (e) return true;
    return false;
  };
  if (timeoutMs < 0)
    cv_.wait(lk, any);
  else if (!cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), any))
    return kWaitTimedOut;
  // The oldest pending chunk is the first signalled one from where the last
  // one handed out left off: after a late wake across the wrap, chunk 7
  // comes before chunk 0, as the device wrote them.
  for (int i = 0; i < kCaptureChunks; ++i) {
    int k = (next_ + i) % kCaptureChunks;
    if (events_[k]) {
      // Only this flag is cleared; other pending chunks make the next call return without waiting.
      events_[k] = false;
      next_ = (k + 1) % kCaptureChunks;
      return k;
    }
  }
  return kWaitTimedOut;
}

bool CaptureRing::Signalled(int chunk) {
  std::lock_guard<std::mutex> lk(m_);
  return chunk >= 0 && chunk < kCaptureChunks && events_[chunk];
}

void CaptureRing::Push(const int16_t* samples, int count) {
  bool fired = false;
  {
    std::unique_lock<std::mutex> lk(m_);
    // m_ stays held from here through the copy, so no region can be locked halfway through it.
    unlocked_.wait(lk, [this] { return !locked_; });
    if (!data_) return;
    // capturing_ is tested for each sample because a ring that does not loop stops itself at its
    // end; the remaining samples are dropped.
    for (int i = 0; i < count && capturing_; ++i) {
      data_[position_ / 2] = samples[i];
      position_ += 2;
      if (position_ % static_cast<uint32_t>(chunk_) == 0) {
        // Set before the wrap below, while position_ still names the chunk's end: with 160-byte
        // chunks, 160 sets flag 0 and 1280 sets flag 7. A chunk filled twice before it is
        // collected still counts once.
        events_[position_ / chunk_ - 1] = true;
        fired = true;
      }
      if (position_ >= size_) {
        position_ = 0;
        if (!looping_) capturing_ = false;
      }
    }
  }
  if (fired) cv_.notify_all();
}

}  // namespace zolu
