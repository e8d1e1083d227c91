// The playout thread of one call: no packet queue; every accepted packet is
// written into the ring at its timestamp's place, and the two seconds after it
// are filled with background so that a stalled stream fades into the hum.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/phone_engine.h"
#include "media/playout_background.h"
#include "media/playout_thread.h"
#include "media/sound_devices.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "platform/threads.h"
#include "storage/app_config.h"

namespace zolu {
namespace {

bool Runs(CallSession* s) {
  return std::atomic_ref<int>(s->mediaActive).load() && std::atomic_ref<int>(engine.running).load() &&
         !std::atomic_ref<int>(engine.shuttingDown).load();
}

bool OnlyCallWithMedia() { return std::atomic_ref<int>(engine.mediaSessions).load() == 1; }

void RefillFromBackground(PlayoutContext* p) {
  std::memcpy(p->decode, PlayoutBackground(), sizeof(int16_t) * kBackgroundSamples);
}

// Receives until a packet (or a wake-up) is accepted; false when the media
// stopped meanwhile.
bool NextPacket(CallSession* s, PlayoutContext* p) {
  while (Runs(s)) {
    int r = ReceiveRtp(s, p);
    if (r == 1) return true;
    if (r == 0) return false;
    SleepMs(2);
  }
  return false;
}

void SilenceRing(PlayBuffer* ring, CallSession* s) {
  static const int16_t zeros[kPlaybackRingBytes / 2] = {};
  const int16_t* fill = OnlyCallWithMedia() ? PlayoutBackground() : zeros;
  // WriteRing restores a lost buffer; keep at it while the call lasts.
  while (WriteRing(ring, 0, fill, kPlaybackRingBytes) < 0 && Runs(s)) SleepMs(1);
}

void HandlePacket(CallSession* s, PlayoutContext* p, PlayBuffer* ring) {
  const ReceivedRtp& h = s->recvHeader;
  uint16_t sequence = static_cast<uint16_t>(h.firstWord);
  int payloadType = static_cast<int>((h.firstWord >> 16) & 0x7F);
  uint32_t w = RingOffset(h.timestamp);
  uint32_t d;
  if (payloadType == 13 || payloadType == kComfortNoiseAlt) {
    // The buffer already holds background from the refill after the last packet.
    if (!OnlyCallWithMedia()) std::fill_n(p->decode, kPlayoutWriteBytes / 2, static_cast<int16_t>(0));
    w = FadeIntoPause(&p->state, p->decode, sequence, w);
    d = p->state.distance;
  } else {
    if (payloadType != 101) {
      RaiseOutputPeak(p->decode, p->decoded);
      KeepFadeTail(&p->state, p->decode, p->decoded, sequence);
    }
    d = PlacePacket(&p->state, ring, w, appConfig.outputVolume, &s->playoutVolume);
  }
  CountLostPackets(sequence, &s->lastRecvSeq, &s->lostPackets);
  WriteRing(ring, w, p->decode, kPlayoutWriteBytes);
  uint32_t wake = TickMs() + (d + 2u * static_cast<uint32_t>(p->decoded)) * 1000u / 16000u + 500u;
  std::atomic_ref<uint32_t>(s->rtpWakeTime).store(wake ? wake : 1);
  RefillFromBackground(p);
}

}  // namespace

int PlayoutThread(CallSession* s) {
  SetCurrentThreadPriority(ThreadPriority::High);
  PlayoutContext* p = static_cast<PlayoutContext*>(std::calloc(1, sizeof(PlayoutContext)));
  SoundOutput* output = SharedSoundOutput();
  PlayBuffer* ring = nullptr;
  if (!p || CreatePlaybackBuffer(kPlaybackRingBytes, output, &ring) != 0) {
    std::free(p);
    std::atomic_ref<int>(s->mediaRunning).store(0);
    std::atomic_ref<int>(s->mediaActive).store(0);
    std::atomic_ref<int>(engine.mediaSessions).fetch_sub(1);
    return -1;
  }
  InitPlayoutState(&p->state);
  RefillFromBackground(p);

  // The first packet only sets the place: its audio is not played.
  bool started = false;
  while (!started && NextPacket(s, p)) {
    if (s->recvHeader.wakeUp) continue;
    started = true;
    RefillFromBackground(p);
    s->lastRecvSeq = static_cast<uint16_t>(s->recvHeader.firstWord);
    ring->SetCurrentPosition(RingDistance(RingOffset(s->recvHeader.timestamp), p->state.target));
    int r = ring->Play(kPlayLooping);
    if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Play");
  }

  while (started && NextPacket(s, p)) {
    if (s->recvHeader.wakeUp) {
      SilenceRing(ring, s);
      p->state.resync = 1;
      continue;
    }
    HandlePacket(s, p, ring);
  }

  std::atomic_ref<int>(engine.mediaSessions).fetch_sub(1);
  int r = ring->Stop();
  if (r != kDsOk) SoundErrorBox(r, "dsSecondary->Stop");
  ReleasePlayBuffer(output, ring);
  ReleasePlayoutCodecs(&p->codecs);
  std::free(p);
  int sock = std::atomic_ref<int>(s->rtpSocket).exchange(0);
  if (sock > 0) UdpClose(sock);
  std::atomic_ref<int>(s->mediaRunning).store(0);
  return 0;
}

}  // namespace zolu
