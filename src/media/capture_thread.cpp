// The capture thread's loop over the capture ring: it runs while any call has
// media and hands each completed chunk to ProcessCaptureChunk.
#include "media/capture_thread.h"

#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/sound_devices.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

std::atomic<int> g_running{0};

bool KeepCapturing() {
  return std::atomic_ref<int>(engine.running).load() && std::atomic_ref<int>(engine.mediaSessions).load() > 0;
}

// Copies chunk k out of the ring; a refused lock restarts the device and is
// tried again every millisecond while there is a call to capture for.
bool ReadChunk(CaptureRing* ring, int k, int16_t* raw) {
  uint32_t bytes = static_cast<uint32_t>(ring->ChunkBytes());
  for (;;) {
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (ring->Lock(static_cast<uint32_t>(k) * bytes, bytes, &first, &firstBytes, &second, &secondBytes) == kDsOk) {
      std::memcpy(raw, first, firstBytes);
      if (second && secondBytes) std::memcpy(reinterpret_cast<uint8_t*>(raw) + firstBytes, second, secondBytes);
      ring->Unlock(first, firstBytes, second, secondBytes);
      return true;
    }
    ring->Stop();
    ring->Start(true);
    SleepMs(1);
    if (!KeepCapturing()) return false;
  }
}

constexpr int kGoneCheckMs = 250;
constexpr int kStallMs = 5000;

// False when the device went away: the ring is closed and opened again.
bool CaptureLoop(CaptureState* st, CaptureRing* ring) {
  int quietMs = 0;
  while (KeepCapturing()) {
    int k = ring->WaitChunk(kGoneCheckMs);
    if (k == kWaitTimedOut) {
      if (CaptureDeviceGone()) return false;
      quietMs += kGoneCheckMs;
      if (quietMs < kStallMs) continue;
      // No chunk in 5 s: the device stalled. Restart it rather than guess a chunk.
      quietMs = 0;
      ring->Stop();
      ring->Start(true);
      continue;
    }
    quietMs = 0;
    if (k < 0 || k >= kCaptureChunks) continue;
    if (!ReadChunk(ring, k, st->raw)) break;
    ProcessCaptureChunk(st, k);
  }
  return true;
}

// False when the microphone could not be opened.
bool CaptureOnce() {
  ClearDtmfEvent();
  if (appConfig.inputVolume > 200) appConfig.inputVolume = 200;
  if (OpenCaptureDevice() != 0) return false;
  CaptureRing* ring = captureDevice.ring;
  CaptureState* st = new (std::nothrow) CaptureState;
  if (st && InitCaptureState(st, captureDevice.rate, captureDevice.chunkBytes) == 0) {
    int r = ring->Start(true);
    if (r != kDsOk) SoundErrorBox(r, "Start");
    // An unplugged microphone: the default takes over within the call, the
    // timestamps running on (the ring's restart counts as a wrap).
    while (!CaptureLoop(st, ring)) {
      ring->Stop();
      CloseCaptureDevice();
      ring = nullptr;
      if (OpenCaptureDevice() != 0) break;
      ring = captureDevice.ring;
      if (ReuseCaptureState(st, captureDevice.rate, captureDevice.chunkBytes) != 0) break;
      ring->Start(true);
    }
  }
  if (st) ReleaseCaptureState(st);
  delete st;
  Ui().ShowLevels(0, 0, 32768);
  if (!ring) return false;  // gone, and no other microphone to take over
  int r = ring->Stop();
  if (r != kDsOk) SoundErrorBox(r, "captureBuffer->Stop");
  CloseCaptureDevice();
  return true;
}

void CaptureThreadMain() {
  SetCurrentThreadPriority(ThreadPriority::High);
  for (;;) {
    bool opened = CaptureOnce();
    g_running.store(0);
    // A call that started media while this thread was winding down found it
    // still marked as running and started none: serve it from here. Not after
    // a microphone that failed to open, though: trying again at once would
    // raise error boxes without end; the next call's media tries anew.
    if (!opened || !KeepCapturing()) return;
    int expected = 0;
    if (!g_running.compare_exchange_strong(expected, 1)) return;
  }
}

}  // namespace

int StartCaptureThread() {
  int expected = 0;
  if (!g_running.compare_exchange_strong(expected, 1)) return 0;
  try {
    std::thread(CaptureThreadMain).detach();
  } catch (const std::system_error&) {
    g_running.store(0);
    return -1;
  } catch (const std::bad_alloc&) {
    g_running.store(0);
    return -1;
  }
  return 0;
}

bool CaptureThreadRunning() { return g_running.load() != 0; }

void WaitForCaptureThread(int maxMs) {
  for (int waited = 0; waited < maxMs && CaptureThreadRunning(); waited += 10) SleepMs(10);
}

}  // namespace zolu
