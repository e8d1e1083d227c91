// A looping secondary sound buffer with DirectSound semantics: the caller locks
// a region (which may wrap into two pieces), writes samples and unlocks; the
// device's mixer reads at the play cursor at the buffer's own frequency.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zolu {

struct Resampler;

// Hears of a buffer wanting to be heard (started, or written) and of one
// stopping, so that a device closed while nothing played can open again in
// time. Called with none of the buffer's locks held; must not wait for the
// mixer.
class PlayWatcher {
 public:
  virtual void BufferWanted() = 0;
  virtual void BufferStopped() = 0;

 protected:
  ~PlayWatcher() = default;
};

// Play
constexpr uint32_t kPlayLooping = 1;
// Lock
constexpr uint32_t kLockFromWriteCursor = 1;
constexpr uint32_t kLockEntireBuffer = 2;
// GetStatus
constexpr uint32_t kStatusPlaying = 1;
constexpr uint32_t kStatusBufferLost = 2;
constexpr uint32_t kStatusLooping = 4;

constexpr int kVolumeMin = -10000;  // hundredths of a decibel
constexpr int kVolumeMax = 0;
constexpr uint32_t kFrequencyMin = 100;
constexpr uint32_t kFrequencyMax = 200000;

class PlayBuffer {
 public:
  // bytes: even size of the ring; formatRate: the rate of its format (frequency
  // 0 restores it).
  PlayBuffer(uint32_t bytes, uint32_t formatRate);
  ~PlayBuffer();
  PlayBuffer(const PlayBuffer&) = delete;
  PlayBuffer& operator=(const PlayBuffer&) = delete;
  bool Valid() const { return data_ != nullptr; }
  uint32_t Size() const { return size_; }

  int GetCurrentPosition(uint32_t* play, uint32_t* write);
  int SetCurrentPosition(uint32_t play);
  // Between a successful Lock and its Unlock the mixer waits, so keep the span
  // short. A second Lock before the Unlock is refused (DSERR_INVALIDCALL).
  int Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
           uint32_t* secondBytes, uint32_t flags);
  int Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
  int Play(uint32_t flags);
  int Stop();
  int GetStatus(uint32_t* status);
  int SetVolume(int hundredthsDb);
  int GetVolume(int* hundredthsDb);
  int SetFrequency(uint32_t hz);
  int GetFrequency(uint32_t* hz);
  int Restore();

  // Device side: adds this buffer's output for `frames` frames at deviceRate
  // into acc and moves the play cursor.
  void MixInto(int32_t* acc, int frames, int deviceRate);
  // The device went away (or a test pretends it did): Lock answers
  // DSERR_BUFFERLOST until Restore, and the buffer stops.
  void MarkLost();
  // How many device frames the mixer reads ahead; sets the write-cursor lead.
  void SetDeviceLead(int frames, int deviceRate);
  // Set once, before the buffer is handed out.
  void SetWatcher(PlayWatcher* watcher) { watcher_ = watcher; }
  bool Playing();

 private:
  uint32_t WriteLead() const;
  // The sample being heard, and the first sample the mixer has not taken.
  uint32_t PlaySample() const;
  uint32_t WriteSample() const;
  void ForgetFilter();
  // The cursor reached the end: round again, or stop (false).
  bool Wrap();

  std::mutex m_;
  std::condition_variable unlocked_;
  int16_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t samples_ = 0;
  uint32_t formatRate_;
  uint32_t frequency_;
  uint32_t position_ = 0;  // samples
  // Converts the buffer's frequency to the device rate; made on first use.
  Resampler* resampler_ = nullptr;
  // Samples the filter has taken beyond what has been heard: the play cursor
  // is that far behind position_. 0 until the filter is fed after a reset.
  uint32_t filterAhead_ = 0;
  bool playing_ = false;
  bool looping_ = false;
  bool lost_ = false;
  bool locked_ = false;
  int volume_ = 0;
  float gain_ = 1.0f;
  int leadFrames_ = 0;
  int leadRate_ = 0;
  PlayWatcher* watcher_ = nullptr;
};

}  // namespace zolu
