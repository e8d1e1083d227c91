// Closes an output's device once nothing has played on it for a grace period
// and opens it again, on the same device, as soon as a buffer wants to be
// heard. A sound server keeps an open stream running whether or not there is
// anything to hear (SDL2 on PulseAudio: a thousand and more wake-ups a second
// between our process and the server), and an idle phone should wake for
// nothing. Being the thread that watches the device open and close, it also
// has the backend measure the device's latency while it is open.
//
// Locks, in the order they may be taken: device() (whoever opens or closes
// the device: this closer, a reopen after a lost device, the last release);
// then the output's mixer lock and a buffer's lock (the device callback holds
// these, and closing a device waits for its callback). The closer's own state
// lock is taken last and alone: buffers report to it from any thread, the
// callback never touches it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace zolu {

class AudioBackend;
class SoundOutput;

class IdleCloser {
 public:
  IdleCloser(SoundOutput* output, AudioBackend* backend, int graceMs);
  // Ends the thread; the device stays as it is, open or closed.
  ~IdleCloser();
  IdleCloser(const IdleCloser&) = delete;
  IdleCloser& operator=(const IdleCloser&) = delete;
  int Start();

  // A buffer started or is being written to be played: the grace starts
  // again, and a closed device opens. Never waits for the device.
  void Wanted();
  // A buffer stopped: the grace counts from now.
  void Stopped();

  std::mutex& device() { return device_; }
  // With device() held: the device is closed because nothing played (so
  // nothing can have gone), or a reopen after it went away failed (then it
  // is gone, as an open device whose server vanished is).
  bool ClosedWhileIdle();
  bool Lost();
  // With device() held: the output was opened again after its device went.
  void Reopened(bool ok);

  // Tests: waits up to ms for the device to be open (or closed while idle).
  bool WaitOpen(bool open, int ms);
  // How many times the device was closed and opened again by this closer.
  int Closes();
  int Opens();

 private:
  enum class State { kOpen, kClosing, kClosed, kLost };
  using Clock = std::chrono::steady_clock;
  void Run();
  void Close(uint64_t wishesSeen);
  void Open();

  SoundOutput* output_;
  AudioBackend* backend_;
  const Clock::duration grace_;
  std::mutex device_;

  std::mutex m_;
  std::condition_variable changed_;
  State state_ = State::kOpen;
  bool quit_ = false;
  bool wanted_ = false;  // a wish came while the device was closed or closing
  uint64_t wishes_ = 0;
  Clock::time_point lastActive_;
  // While the device is open: when its latency is measured next.
  Clock::duration measureEvery_;
  Clock::time_point measureAt_;
  int closes_ = 0;
  int opens_ = 0;
  std::thread thread_;
};

}  // namespace zolu
