#include "platform/audio/idle_closer.h"

#include <system_error>

#include "platform/audio/audio_backend.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/sound_result.h"

namespace zolu {
namespace {
// The device is measured this long after it opened, then at intervals that
// double up to kMeasureMost: a sink that had been idle may take a second to
// come down to the latency the stream asked for, and other streams coming and
// going move it later.
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kMeasureMost = std::chrono::seconds(8);
}  // namespace

IdleCloser::IdleCloser(SoundOutput* output, AudioBackend* backend, int graceMs)
    : output_(output),
      backend_(backend),
      grace_(std::chrono::milliseconds(graceMs)),
      lastActive_(Clock::now()),
      measureEvery_(kSettle),
      measureAt_(lastActive_ + kSettle) {}

IdleCloser::~IdleCloser() {
  {
    std::lock_guard<std::mutex> lk(m_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int IdleCloser::Start() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return -1;
  }
  return 0;
}

void IdleCloser::Wanted() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lk(m_);
    ++wishes_;
    lastActive_ = Clock::now();
    if (state_ != State::kOpen && !wanted_) wanted_ = wake = true;
  }
  if (wake) changed_.notify_all();
}

void IdleCloser::Stopped() {
  std::lock_guard<std::mutex> lk(m_);
  lastActive_ = Clock::now();
}

bool IdleCloser::ClosedWhileIdle() {
  std::lock_guard<std::mutex> lk(m_);
  return state_ == State::kClosed;
}

bool IdleCloser::Lost() {
  std::lock_guard<std::mutex> lk(m_);
  return state_ == State::kLost;
}

void IdleCloser::Reopened(bool ok) {
  {
    std::lock_guard<std::mutex> lk(m_);
    state_ = ok ? State::kOpen : State::kLost;
    lastActive_ = Clock::now();
    measureEvery_ = kSettle;
    measureAt_ = lastActive_ + kSettle;
  }
  changed_.notify_all();
}

bool IdleCloser::WaitOpen(bool open, int ms) {
  std::unique_lock<std::mutex> lk(m_);
  return changed_.wait_for(lk, std::chrono::milliseconds(ms), [&] {
    return open ? state_ == State::kOpen : state_ == State::kClosed;
  });
}

int IdleCloser::Closes() {
  std::lock_guard<std::mutex> lk(m_);
  return closes_;
}

int IdleCloser::Opens() {
  std::lock_guard<std::mutex> lk(m_);
  return opens_;
}

// While the device is open the thread wakes once a grace period at most (and
// while something plays, once each); while it is closed, only for a wish.
void IdleCloser::Run() {
  std::unique_lock<std::mutex> lk(m_);
  while (!quit_) {
    if (state_ == State::kOpen) {
      Clock::time_point now = Clock::now();
      if (now >= measureAt_) {
        measureEvery_ = measureEvery_ * 2 < kMeasureMost ? measureEvery_ * 2 : kMeasureMost;
        measureAt_ = now + measureEvery_;
        lk.unlock();
        backend_->MeasureOutput(output_);
        lk.lock();
        continue;
      }
      Clock::time_point due = lastActive_ + grace_;
      if (now < due) {
        changed_.wait_until(lk, measureAt_ < due ? measureAt_ : due);
        continue;
      }
      uint64_t seen = wishes_;
      lk.unlock();
      bool playing = output_->AnyPlaying();
      if (!playing) Close(seen);
      lk.lock();
      if (playing) lastActive_ = Clock::now();
    } else if (state_ == State::kClosed && wanted_) {
      lk.unlock();
      Open();
      lk.lock();
    } else {
      changed_.wait(lk);
    }
  }
}

void IdleCloser::Close(uint64_t wishesSeen) {
  std::lock_guard<std::mutex> device(device_);
  {
    std::lock_guard<std::mutex> lk(m_);
    // A buffer wanted the device after the look, or a lost device took over.
    if (state_ != State::kOpen || wishes_ != wishesSeen) return;
    state_ = State::kClosing;
    wanted_ = false;
  }
  // From here the callback mixes nothing; a buffer that started before is
  // seen below, one that starts after keeps its start for the next device.
  output_->SetMixing(false);
  bool playing = output_->AnyPlaying();
  if (!playing) backend_->SuspendOutput(output_);
  {
    std::lock_guard<std::mutex> lk(m_);
    if (playing) {
      state_ = State::kOpen;
      lastActive_ = Clock::now();
    } else {
      state_ = State::kClosed;
      ++closes_;
    }
  }
  if (playing) output_->SetMixing(true);
  changed_.notify_all();
}

void IdleCloser::Open() {
  std::lock_guard<std::mutex> device(device_);
  {
    std::lock_guard<std::mutex> lk(m_);
    if (state_ != State::kClosed) return;
    wanted_ = false;
  }
  output_->SetMixing(true);
  int r = backend_->ResumeOutput(output_);
  // The device went away while it was closed. Nothing played on it then, so
  // nothing was lost: the default device takes over at once, as it would
  // after a device that went while playing.
  if (r != kDsOk) r = backend_->ReopenOutput(output_);
  {
    std::lock_guard<std::mutex> lk(m_);
    state_ = r == kDsOk ? State::kOpen : State::kLost;
    lastActive_ = Clock::now();
    measureEvery_ = kSettle;
    measureAt_ = lastActive_ + kSettle;
    if (r == kDsOk) ++opens_;
  }
  changed_.notify_all();
}

}  // namespace zolu
