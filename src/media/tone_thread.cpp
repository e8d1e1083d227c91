#include "media/tone_thread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "media/dtmf_event.h"
#include "media/dtmf_synth.h"
#include "media/melody.h"
#include "media/playback_ring.h"
#include "media/sound_devices.h"
#include "media/tone_request.h"
#include "platform/clock.h"
#include "storage/app_config.h"

namespace zolu {

std::atomic<int> toneRequest{0};
std::atomic<bool> toneReload{false};
Event toneWake;

namespace {

constexpr int kHalf = kToneBufferBytes / 2;
constexpr int kKeyToneBytes = 1500 * 2;
// The alert is 1500 samples; a little more covers the start-up of playing.
constexpr uint32_t kAlertMs = 250;

struct ToneBuffers {
  int16_t busy[kToneBufferBytes / 2];
  int16_t ringback[kToneBufferBytes / 2];
  int16_t key[kToneBufferBytes / 2];
  int16_t melody[kMelodyBufferBytes / 2];
  int melodyLength;
};

std::mutex g_threadMutex;
std::thread g_thread;
std::atomic<bool> g_quit{false};
std::atomic<uint32_t> g_alertEnds{0};

bool Quitting() { return g_quit.load() || toneRequest.load() == kToneEnd; }

void RenderConfiguredMelody(ToneBuffers* b) {
  b->melodyLength = RenderMelodyOrFallback(b->melody, kMelodyBufferBytes, appConfig.melody, kMelodyText);
}

// The next half of the melody from pos; what lies past the melody buffer is
// silence.
void MelodyHalf(const ToneBuffers* b, int pos, int16_t* half) {
  int available = kMelodyBufferBytes - pos;
  if (available < 0) available = 0;
  int n = available < kHalf ? available : kHalf;
  if (n > 0) std::memcpy(half, reinterpret_cast<const uint8_t*>(b->melody) + pos, static_cast<size_t>(n));
  std::memset(reinterpret_cast<uint8_t*>(half) + n, 0, static_cast<size_t>(kHalf - n));
}

struct Player {
  SoundOutput* output = nullptr;  // the device the buffer was made on
  PlayBuffer* buffer = nullptr;
  bool looping = false;
  int melodyPos = 0;
  bool firstHalfLast = true;
  // The melody is what the buffer plays, so there is something to stream.
  bool streaming = false;
};

// One refill step of the streamed melody; true when a half was refilled.
bool StreamMelody(ToneBuffers* b, Player* pl) {
  uint32_t cursor = 0;
  int r = pl->buffer->GetCurrentPosition(&cursor, nullptr);
  if (r != kDsOk) SoundErrorBox(r, "dsSecondary->GetCurrentPosition");
  uint32_t target;
  if (pl->firstHalfLast && cursor > 0 && cursor < static_cast<uint32_t>(kHalf))
    target = kHalf;
  else if (!pl->firstHalfLast && cursor >= static_cast<uint32_t>(kHalf))
    target = 0;
  else
    return false;
  if (pl->melodyPos >= b->melodyLength) pl->melodyPos = 0;
  MelodyHalf(b, pl->melodyPos, b->key);  // the key buffer is free while the melody rings
  WriteRing(pl->buffer, target, b->key, kHalf);
  pl->melodyPos += kHalf;
  pl->firstHalfLast = target == 0;
  return true;
}

void KeyTone(ToneBuffers* b, int event, int amplitude) {
  std::memset(b->key, 0, sizeof b->key);
  SynthesizeDtmf(event, amplitude, b->key, kKeyToneBytes, 1, 8000);
}

// Acts on one request (step c and d of the loop). False when the inner loop ends.
bool Act(ToneBuffers* b, Player* pl, int request) {
  if (request == kToneEnd || request == kToneReopenOutput) return false;
  if (request == kToneStop) {
    int r = pl->buffer->Stop();
    if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Stop");
    pl->looping = false;
    pl->streaming = false;
    return true;
  }
  if ((request & kToneReloadMelody) || toneReload.load()) {
    RenderConfiguredMelody(b);
    toneReload.store(false);
  }
  pl->streaming = false;
  if (request & kToneRing) {
    MelodyHalf(b, 0, b->key);
    WriteRing(pl->buffer, 0, b->key, kHalf);
    pl->melodyPos = kHalf;
    pl->firstHalfLast = true;
    pl->streaming = true;
    // Tail of an earlier sound must not play as the second half.
    std::fill_n(b->key, kHalf / 2, static_cast<int16_t>(0));
    WriteRing(pl->buffer, kHalf, b->key, kHalf);
  } else if (request & kToneRingback) {
    WriteRing(pl->buffer, 0, b->ringback, kToneBufferBytes);
  } else if (request & kToneBusy) {
    WriteRing(pl->buffer, 0, b->busy, kToneBufferBytes);
  } else if (request & kToneAlert) {
    int event = appConfig.alertOnMsg;
    KeyTone(b, event >= 0 && event <= 11 ? event : 0, 50);
    WriteRing(pl->buffer, 0, b->key, kToneBufferBytes);
    g_alertEnds.store(TickMs() + kAlertMs);
    if (pl->looping) pl->buffer->SetCurrentPosition(0);
  } else if (request & kToneKey) {
    int event = std::atomic_ref<int>(currentDtmfEvent).load();
    KeyTone(b, event, 30);
    WriteRing(pl->buffer, 0, b->key, kToneBufferBytes);
  }
  if (pl->looping) return true;  // the looping sound goes on with the new contents
  if (request & (kToneBusy | kToneRingback | kToneRing | kToneKey | kToneAlert)) {
    pl->looping = !(request & kToneOnce);
    pl->buffer->SetCurrentPosition(0);
    int r = pl->buffer->Play(pl->looping ? kPlayLooping : 0);
    if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Play");
  }
  return true;
}

void ToneThreadMain() {
  SetCurrentThreadPriority(ThreadPriority::Lowest);
  ToneBuffers* b = static_cast<ToneBuffers*>(std::calloc(1, sizeof(ToneBuffers)));
  if (!b) return;
  RenderBusyTone(b->busy);
  RenderRingbackTone(b->ringback);
  RenderConfiguredMelody(b);
  while (!SoundOutputReady() && !g_quit.load()) WaitSoundOutputReady(g_quit);

  while (!g_quit.load()) {
    if (toneRequest.load() == kToneReopenOutput) {
      OpenSoundOutput(nullptr, false);
      OpenSoundOutput(nullptr, true);
      toneRequest.store(kToneStop);  // handled; nothing to play yet
    }
    Player pl;
    pl.output = SharedSoundOutput();
    if (CreatePlaybackBuffer(kToneBufferBytes, pl.output, &pl.buffer) != 0) break;
    for (;;) {
      if (!(toneRequest.load() & kToneRing)) {
        toneWake.Wait(-1);
        pl.looping = false;
        pl.streaming = false;
        pl.melodyPos = 0;
      }
      while (pl.streaming && (toneRequest.load() & kToneRing) && !toneReload.load() && !Quitting()) {
        bool refilled = StreamMelody(b, &pl);
        toneWake.Wait(refilled ? 750 : 375);
      }
      KeepSoundOutput();  // a speaker unplugged since the last tone
      if (g_quit.load() || !Act(b, &pl, toneRequest.load())) break;
    }
    uint32_t status = 0;
    pl.buffer->GetStatus(&status);
    if (status & kStatusPlaying) {
      int r = pl.buffer->Stop();
      if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Stop");
    }
    ReleasePlaybackBuffer(pl.output, pl.buffer);
    if (toneRequest.load() != kToneReopenOutput || g_quit.load()) break;
  }
  std::free(b);
}

}  // namespace

bool ToneAlertPlaying() {
  uint32_t ends = g_alertEnds.load();
  return ends != 0 && static_cast<int32_t>(ends - TickMs()) > 0;
}

int StartToneThread() {
  std::lock_guard<std::mutex> lk(g_threadMutex);
  if (g_thread.joinable()) return -1;
  // Cleared before the thread exists, so that a request made right after the
  // start is not wiped by it.
  toneRequest.store(kToneStop);
  toneReload.store(false);
  toneWake.Reset();
  g_quit.store(false);
  g_alertEnds.store(0);
  try {
    g_thread = std::thread(ToneThreadMain);
  } catch (...) {
    return -1;
  }
  return 0;
}

void StopToneThread() {
  std::lock_guard<std::mutex> lk(g_threadMutex);
  g_quit.store(true);
  WakeSoundOutputWaiters();
  RequestTone(kToneEnd);
  if (g_thread.joinable()) g_thread.join();
}

}  // namespace zolu
