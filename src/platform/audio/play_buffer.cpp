/*
 * Holds one buffer of 16-bit samples and adds it to the device's mix, converting from the buffer's
 * frequency when the device runs at another rate. Writers fill it through Lock and Unlock, and
 * MixInto waits while a region is locked. Callers give and get cursors in bytes, but position_
 * counts samples. The resampler takes in samples before they are heard, so the reported play
 * cursor trails position_. The watcher is called with m_ not held.
 */
#include "platform/audio/play_buffer.h"

#include <cmath>
#include <cstdlib>

#include "platform/audio/locked_region.h"
#include "platform/audio/resampler.h"
#include "platform/audio/sound_result.h"

namespace zolu {

PlayBuffer::PlayBuffer(uint32_t bytes, uint32_t formatRate) : formatRate_(formatRate), frequency_(formatRate) {
  // At least two whole samples. A refused size or rate leaves no sample memory, and MixInto then
  // adds nothing.
  if (bytes < 4 || (bytes & 1) || formatRate < kFrequencyMin || formatRate > kFrequencyMax) return;
  data_ = static_cast<int16_t*>(std::calloc(bytes / 2, sizeof(int16_t)));
  if (!data_) return;
  size_ = bytes;
  samples_ = bytes / 2;
}

PlayBuffer::~PlayBuffer() {
  ReleaseResampler(resampler_);
  std::free(data_);
}

// Turns the device's lead into bytes of this buffer, rounded up to a whole sample. 441 frames at
// 44100 Hz with frequency_ 8000 give (441 * 8000 + 44099) / 44100 = 80 samples, so 160 bytes. The
// product is taken in 64 bits so that it cannot overflow.
uint32_t PlayBuffer::WriteLead() const {
  if (leadRate_ <= 0) return 0;
  uint64_t samples = (static_cast<uint64_t>(leadFrames_) * frequency_ + leadRate_ - 1) / leadRate_;
  return static_cast<uint32_t>(samples * 2 % size_);
}

// samples_ is added first because the arithmetic is unsigned: at position_ 10 with 16 samples in
// the filter, a buffer of 800 gives 794, not a huge number.
uint32_t PlayBuffer::PlaySample() const { return (position_ + samples_ - filterAhead_ % samples_) % samples_; }

uint32_t PlayBuffer::WriteSample() const {
  // Stopped, nothing is about to be taken, so both cursors coincide.
  if (!playing_) return PlaySample();
  return (position_ + WriteLead() / 2) % samples_;
}

void PlayBuffer::ForgetFilter() {
  ResetResampler(resampler_);
  filterAhead_ = 0;
}

int PlayBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> lk(m_);
  if (play) *play = PlaySample() * 2;
  if (write) *write = WriteSample() * 2;
  return kDsOk;
}

int PlayBuffer::SetCurrentPosition(uint32_t play) {
  std::lock_guard<std::mutex> lk(m_);
  if (play >= size_) return kDsErrInvalidParam;
  // An odd byte offset rounds down to its sample: 5 becomes sample 2 and reads back as 4.
  position_ = play / 2;
  // What the filter holds belongs to the old place.
  ForgetFilter();
  return kDsOk;
}

int PlayBuffer::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                     uint32_t* secondBytes, uint32_t flags) {
  if (!first || !firstBytes) return kDsErrInvalidParam;
  // Written to be played: a closed device starts opening while the samples go in.
  if (watcher_) watcher_->BufferWanted();
  std::lock_guard<std::mutex> lk(m_);
  if (lost_) return kDsErrBufferLost;
  if (locked_) return kDsErrInvalidCall;
  // The offset still counts: a whole 800-byte buffer locked from 100 comes as 700 bytes and then
  // 100 from the start. With both flags the region starts at the write cursor.
  if (flags & kLockEntireBuffer) bytes = size_;
  if (flags & kLockFromWriteCursor) offset = WriteSample() * 2;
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
  {
    std::lock_guard<std::mutex> lk(m_);
    if (lost_) return kDsErrBufferLost;
    // position_ is left alone, so a stopped buffer goes on where it was. On a playing buffer this
    // changes only the looping.
    playing_ = true;
    looping_ = (flags & kPlayLooping) != 0;
  }
  if (watcher_) watcher_->BufferWanted();
  return kDsOk;
}

int PlayBuffer::Stop() {
  {
    std::lock_guard<std::mutex> lk(m_);
    playing_ = false;
  }
  if (watcher_) watcher_->BufferStopped();
  return kDsOk;
}

bool PlayBuffer::Playing() {
  std::lock_guard<std::mutex> lk(m_);
  return playing_;
}

int PlayBuffer::GetStatus(uint32_t* status) {
  if (!status) return kDsErrInvalidParam;
  std::lock_guard<std::mutex> lk(m_);
  *status = (playing_ ? kStatusPlaying : 0) | (lost_ ? kStatusBufferLost : 0) |
            (playing_ && looping_ ? kStatusLooping : 0);
  return kDsOk;
}

// The gain is an amplitude factor: -600 gives 10^-0.3, about 0.5, and 0 gives 1. A value out of
// range leaves the old volume.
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
  // Zero goes back to the rate the buffer was created with.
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
  // The buffer stays stopped, since MarkLost cleared playing_; it needs a new Play to be heard.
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
  // The device callback stands still here until Unlock, so a long lock holds up the whole mix.
  unlocked_.wait(lk, [this] { return !locked_; });
  if (!playing_ || !data_ || deviceRate <= 0) return;
  if (frequency_ == static_cast<uint32_t>(deviceRate)) {
    for (int i = 0; i < frames; ++i) {
      // Added to what other buffers have put there; 32 bits leave room for sums beyond the 16-bit
      // range.
      acc[i] += static_cast<int32_t>(std::lrint(data_[position_] * gain_));
      if (++position_ >= samples_ && !Wrap()) return;
    }
    return;
  }
  if (!resampler_) resampler_ = CreateResampler(static_cast<int>(frequency_), deviceRate);
  // Set on each call, since SetFrequency may have changed the rate while the buffer plays.
  if (!resampler_ || SetResamplerRates(resampler_, static_cast<int>(frequency_), deviceRate) != 0) return;
  // The filter consumes buffer samples as it needs them; the play cursor is
  // the next sample it has not taken.
  constexpr int kPiece = 256;
  float in[kPiece];
  float out[kPiece];
  for (int done = 0; done < frames;) {
    // A piece never reads past the end: from sample 700 of 800 it offers 100, and the next round
    // goes on from the start if the buffer loops.
    uint32_t avail = samples_ - position_;
    uint32_t n = avail < static_cast<uint32_t>(kPiece) ? avail : static_cast<uint32_t>(kPiece);
    for (uint32_t i = 0; i < n; ++i) in[i] = data_[position_ + i];
    uint32_t want = static_cast<uint32_t>(frames - done < kPiece ? frames - done : kPiece);
    // used and want go in as the samples offered and the room for output, and come back as what
    // was taken and produced.
    uint32_t used = n;
    Resample(resampler_, in, &used, out, &want);
    for (uint32_t i = 0; i < want; ++i) acc[done + static_cast<int>(i)] += static_cast<int32_t>(std::lrint(out[i] * gain_));
    done += static_cast<int>(want);
    position_ += used;
    // Must come before Wrap, which sets the count back to zero when a buffer that does not loop
    // ends.
    if (used) filterAhead_ = static_cast<uint32_t>(ResamplerInputLatency(resampler_));
    if (position_ >= samples_ && !Wrap()) return;
    // No progress on either side would repeat for ever.
    if (used == 0 && want == 0) return;
  }
}

// Called with m_ held. False means the buffer has ended and the mix must stop there; it is
// rewound, so the next Play starts at the beginning. A looping buffer keeps its filter contents,
// so the sound runs on across the seam.
bool PlayBuffer::Wrap() {
  if (looping_) {
    position_ %= samples_;
    return true;
  }
  position_ = 0;
  playing_ = false;
  ForgetFilter();
  return false;
}

}  // namespace zolu
