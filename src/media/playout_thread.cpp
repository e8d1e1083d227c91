#include "media/playout_thread.h"

#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "engine/phone_engine.h"
#include "media/concealment.h"
#include "media/playout_background.h"
#include "media/sound_devices.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "platform/threads.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

constexpr int kRetrySleepMs = 2;

template <typename T>
std::atomic_ref<T> Word(T& word) {
  return std::atomic_ref<T>(word);
}

bool Live(CallSession* s) { return Word(s->mediaActive).load() && Word(engine.running).load(); }

// With two calls playing, a hum from each would add up; the second call's
// pauses are silent instead.
bool OnlyCall() { return Word(engine.mediaSessions).load() == 1; }

// What the sound device adds after the cursor counts as well: the delay heard
// is the distance plus that.
void PublishStats(CallSession* s, const Playout* p) {
  const PlayoutStats& from = p->state.stats;
  PlayoutStats& to = s->playoutStats;
  Word(to.mode).store(p->state.adaptive ? kPlayoutModeAdaptive : kPlayoutModeFixed, std::memory_order_relaxed);
  Word(to.deviceMs).store(p->output ? static_cast<uint32_t>(p->output->LatencyMs()) : 0u, std::memory_order_relaxed);
  Word(to.packets).store(from.packets, std::memory_order_relaxed);
  Word(to.late).store(from.late, std::memory_order_relaxed);
  Word(to.resyncs).store(from.resyncs, std::memory_order_relaxed);
  Word(to.grownBytes).store(from.grownBytes, std::memory_order_relaxed);
  Word(to.shrunkBytes).store(from.shrunkBytes, std::memory_order_relaxed);
  Word(to.targetBytes).store(from.targetBytes, std::memory_order_relaxed);
  Word(to.distanceBytes).store(from.distanceBytes, std::memory_order_relaxed);
}

void Refill(Playout* p) {
  std::memcpy(p->decode, PlayoutBackground(), sizeof(int16_t) * kBackgroundSamples);
}

void FillPause(int16_t* samples, int count) {
  if (OnlyCall())
    std::memcpy(samples, PlayoutBackground(), sizeof(int16_t) * static_cast<size_t>(count));
  else
    std::memset(samples, 0, sizeof(int16_t) * static_cast<size_t>(count));
}

// The stream stalled: what is left in the ring would play again in a loop.
void SilenceRing(CallSession* s, Playout* p) {
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  for (;;) {
    int r = p->ring->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, kLockEntireBuffer);
    if (r == kDsOk) break;
    if (r != kDsErrBufferLost || !Live(s)) return;
    p->ring->Restore();
    SleepMs(1);
  }
  FillPause(static_cast<int16_t*>(first), static_cast<int>(firstBytes / 2));
  if (second && secondBytes) FillPause(static_cast<int16_t*>(second), static_cast<int>(secondBytes / 2));
  int r = p->ring->Unlock(first, firstBytes, second, secondBytes);
  if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Unlock");
  p->state.resync = 1;
}

// Receives until a packet is accepted; false when the media has stopped.
bool NextPacket(CallSession* s, Playout* p) {
  for (;;) {
    int r = ReceiveRtp(s, p);
    if (r > 0) return true;
    if (r == 0 || !Live(s)) return false;
    SleepMs(kRetrySleepMs);
  }
}

void CloseCallSocket(CallSession* s) {
  // Call control closes the socket under the lock as well; taking it here
  // keeps the two from closing one descriptor number twice.
  Guard lock(sessionLock);
  int sock = Word(s->rtpSocket).exchange(0);
  if (sock > 0) UdpClose(sock);
}

void EndPlayout(CallSession* s, Playout* p) {
  Word(engine.mediaSessions).fetch_sub(1);
  if (p->ring) ReleasePlaybackBuffer(p->output, p->ring);
  ReleasePlayoutCodecs(&p->codecs);
  if (p->socket > 0) UdpClose(p->socket);
  CloseCallSocket(s);
  delete p;
  Word(s->mediaRunning).store(0);
}

void FailPlayout(CallSession* s, Playout* p) {
  Word(s->mediaActive).store(0);
  Word(engine.mediaSessions).fetch_sub(1);
  if (p) {
    if (p->socket > 0) UdpClose(p->socket);
    delete p;
  }
  Word(s->mediaRunning).store(0);
}

}  // namespace

void StartRing(CallSession* s, Playout* p) {
  s->lastRecvSeq = p->sequence;
  p->seenBehind = 1;
  Refill(p);
  uint32_t w = RingOffset(p->timestamp);
  p->ring->SetCurrentPosition(RingDistance(w, p->state.target));
  int r = p->ring->Play(kPlayLooping);
  if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Play");
}

// An overtaken packet fills the gap it left, if the cursor has not reached
// it: only its own samples, the newer ones after it stay.
static void PlaceOvertaken(CallSession* s, Playout* p) {
  uint32_t w = RingOffset(p->timestamp);
  uint32_t cursor = 0, ahead = 0;
  p->ring->GetCurrentPosition(&cursor, &ahead);
  uint32_t d = RingDistance(w, cursor);
  p->seenBehind |= 1u << static_cast<uint16_t>(s->lastRecvSeq - p->sequence);
  if (d >= RingDistance(ahead, cursor) && d <= kResyncAbove) {
    WriteRing(p->ring, w, p->decode, static_cast<uint32_t>(2 * p->decoded));
    if (s->lostPackets) --s->lostPackets;
  } else {
    ++p->state.stats.late;
  }
  Refill(p);
}

void PlayPacket(CallSession* s, Playout* p) {
  // A speaker that went away is reopened on the default; the writes below find
  // the ring lost and restore it.
  KeepSoundOutput();
  if (p->wake) {
    SilenceRing(s, p);
    return;
  }
  if (p->overtaken) {
    PlaceOvertaken(s, p);
    return;
  }
  uint32_t w = RingOffset(p->timestamp);
  uint32_t d = p->state.distance;
  int pt = p->payloadType;
  int decodedBytes = 2 * p->decoded;
  if (pt == 13 || pt == kComfortNoiseAlt) {
    FillPause(p->decode, static_cast<int>(kPlayoutWriteBytes / 2));
    w = FadeIntoPause(&p->state, p->decode, p->sequence, w);
  } else {
    if (pt != 101) {
      RaiseOutputPeak(p->decode, p->decoded);
      KeepFadeTail(&p->state, p->decode, p->decoded, p->sequence);
      // Should the next packet be lost, its time plays this one carried on and
      // faded; a packet that arrives writes over it.
      if (p->decoded >= kFadeTailSamples && p->decoded + kConcealSamples <= static_cast<int>(kBackgroundSamples))
        ConcealAfter(p->decode, p->decoded, p->decode + p->decoded);
    }
    d = PlacePacket(&p->state, p->ring, w, appConfig.outputVolume, &s->playoutVolume, pt == 101 ? nullptr : p->decode,
                    p->decoded);
    if (p->concealed > 0) {
      uint32_t back = static_cast<uint32_t>(p->concealed) * 2;
      WriteRing(p->ring, (w + kPlaybackRingBytes - back) % kPlaybackRingBytes, p->concealment, back);
    }
  }
  uint16_t ahead = static_cast<uint16_t>(p->sequence - s->lastRecvSeq);
  p->seenBehind = s->lastRecvSeq == 0 || ahead >= kOvertakenWindow ? 1u : (p->seenBehind << ahead) | 1u;
  CountLostPackets(p->sequence, &s->lastRecvSeq, &s->lostPackets);
  WriteRing(p->ring, w, p->decode, kPlayoutWriteBytes);
  PublishStats(s, p);
  uint32_t wake = TickMs() + (d + static_cast<uint32_t>(decodedBytes)) * 1000 / 16000 + 500;
  Word(s->rtpWakeTime).store(wake ? wake : 1);
  Refill(p);
}

int PlayoutThread(CallSession* s) {
  SetCurrentThreadPriority(ThreadPriority::High);
  Playout* p = new (std::nothrow) Playout;
  if (!p) {
    FailPlayout(s, nullptr);
    return -1;
  }
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  int callSocket = Word(s->rtpSocket).load();
  p->socket = callSocket > 0 ? UdpDuplicate(callSocket) : -1;
  p->output = SharedSoundOutput();
  if (p->socket <= 0 || CreatePlaybackBuffer(static_cast<int>(kPlaybackRingBytes), p->output, &p->ring) != 0) {
    FailPlayout(s, p);
    return -1;
  }
  InitPlayoutState(&p->state, !appConfig.playoutFixed);
  Refill(p);

  bool started = false;
  while (!started && NextPacket(s, p)) {
    if (p->wake) continue;
    StartRing(s, p);
    started = true;
  }
  while (started && Live(s) && NextPacket(s, p)) PlayPacket(s, p);
  EndPlayout(s, p);
  return 0;
}

int StartPlayoutThread(CallSession* s) {
  try {
    std::thread([s] { PlayoutThread(s); }).detach();
  } catch (const std::system_error&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

}  // namespace zolu
