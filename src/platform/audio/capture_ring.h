// The capture buffer: 8 chunks of 16-bit mono samples filled by the device in a
// loop, with one auto-reset event per chunk that fires when the chunk's last
// byte has been written.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zolu {

constexpr int kCaptureChunks = 8;
constexpr int kWaitTimedOut = -1;

class CaptureRing {
 public:
  // rate: device rate; chunkBytes: even size of one chunk.
  CaptureRing(int rate, int chunkBytes);
  ~CaptureRing();
  CaptureRing(const CaptureRing&) = delete;
  CaptureRing& operator=(const CaptureRing&) = delete;
  bool Valid() const { return data_ != nullptr; }
  int Rate() const { return rate_; }
  int ChunkBytes() const { return chunk_; }
  uint32_t Size() const { return size_; }

  int Start(bool looping);
  int Stop();
  bool Capturing();
  // capture: where the device writes next; read: the end of the data that is
  // safe to read (the same here: nothing is held back).
  int GetCurrentPosition(uint32_t* capture, uint32_t* read);
  // The mixer-free counterpart of the play buffer's Lock; the device waits
  // while a region is locked.
  int Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
           uint32_t* secondBytes);
  int Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
  // Waits for any chunk event and returns the oldest signalled chunk, the
  // first one after the chunk last returned (clearing that event), or
  // kWaitTimedOut. timeoutMs < 0 waits forever.
  int WaitChunk(int timeoutMs);
  bool Signalled(int chunk);

  // Device side: appends samples at the capture position (ignored while stopped).
  void Push(const int16_t* samples, int count);

  uintptr_t backendHandle = 0;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::condition_variable unlocked_;
  int16_t* data_ = nullptr;
  uint32_t size_ = 0;
  int rate_;
  int chunk_;
  uint32_t position_ = 0;  // bytes
  bool capturing_ = false;
  bool looping_ = false;
  bool locked_ = false;
  bool events_[kCaptureChunks] = {};
  int next_ = 0;  // the chunk after the one WaitChunk returned last
};

}  // namespace zolu
