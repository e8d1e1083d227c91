// What the capture thread does with each chunk: the speech detector decides
// between audio, one comfort-noise packet and quiet; a pressed key turns the
// chunk into a telephone-event packet instead.
#include <atomic>
#include <cstring>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/capture_thread.h"
#include "media/dtmf_event.h"
#include "media/playback_ring.h"
#include "media/rtp_send.h"
#include "media/sound_devices.h"
#include "media/telephone_event.h"
#include "media/tone_request.h"
#include "storage/app_config.h"

namespace zolu {

namespace {


void SendAudio(CaptureState* st, const int16_t* chunk) {
  SendPass pass{};
  pass.kind = kPassAudio;
  pass.chunk = chunk;
  pass.timestamp = st->timestamp;
  pass.cache = &st->cache;
  RunSendPass(&pass);
}

void SendQuiet(CaptureState* st, int kind) {
  SendPass pass{};
  pass.kind = kind;
  pass.timestamp = st->timestamp;
  pass.cache = &st->cache;  // a call without comfort noise encodes silence instead
  RunSendPass(&pass);
  st->lastQuietPacket = st->chunkNumber;
  if (kind == kPassComfortNoise) st->lastRefresh = st->chunkNumber;
}

void KeepAliveCheck(CaptureState* st) {
  if (std::atomic_ref<uint32_t>(engine.netFlags).load(std::memory_order_relaxed) == 0) return;
  if (st->chunkNumber == st->lastQuietPacket + kKeepAliveChunks) SendQuiet(st, kPassKeepAlive);
}

// The noise update of a long silence (RFC 3389 lets it come at any time). It
// does not move the keep-alive's count: that one is for the NAT, and held
// calls get nothing else.
void RefreshCheck(CaptureState* st) {
  if (st->chunkNumber - st->lastRefresh < kQuietRefreshChunks) return;
  uint32_t quiet = st->lastQuietPacket;
  SendQuiet(st, kPassComfortNoise);
  st->lastQuietPacket = quiet;
}

void EventStep(CaptureState* st, int event, uint32_t now) {
  int n = st->eventPackets;
  if (n == 0) {
    RequestTone(kToneKey | kToneOnce);
    // Receivers tell events apart by their timestamp: each key starts its own
    // where it was pressed, after the packets of the key before it.
    st->eventTimestamp = now;
  }
  bool last = n + 1 == kEventPackets;
  SendPass pass{};
  pass.kind = kPassEvent;
  pass.timestamp = st->eventTimestamp;
  pass.eventStart = n == 0;
  ComposeTelephoneEvent(event, last ? 1 : 0, static_cast<uint32_t>(kChunkSamples * n), pass.event);
  RunSendPass(&pass);
  if (++st->eventPackets == kEventPackets) {
    st->eventPackets = 0;
    std::atomic_ref<int>(currentDtmfEvent).store(-1);
  }
}

}  // namespace

int CurrentDtmfEvent() { return std::atomic_ref<int>(currentDtmfEvent).load(); }

void ClearDtmfEvent() {
  ClearPendingDtmf();
  std::atomic_ref<int>(currentDtmfEvent).store(-1);
}

int DtmfEventForKey(char key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key == '*') return 10;
  if (key == '#') return 11;
  return -1;
}

int InitCaptureState(CaptureState* st, int rate, int chunkBytes) {
  std::memset(st, 0, sizeof *st);
  st->rate = rate;
  st->chunkSamples = chunkBytes / 2 > kMaxChunkSamples ? kMaxChunkSamples : chunkBytes / 2;
  st->lastChunk = -1;
  st->minimumEnergy = -1;
  st->hangover = kFirstHangover;
  st->deviceLevel = CaptureMixer() >= 0;
  if (rate == 8000) return 0;
  st->resampler = CreateResampler(rate, 8000);
  return st->resampler ? 0 : -1;
}

int ReuseCaptureState(CaptureState* st, int rate, int chunkBytes) {
  st->chunkSamples = chunkBytes / 2 > kMaxChunkSamples ? kMaxChunkSamples : chunkBytes / 2;
  // The new ring's first chunk counts as a wrap, so no timestamp repeats.
  st->lastChunk = kCaptureChunks;
  if (rate == st->rate) {
    ResetResampler(st->resampler);
    return 0;
  }
  ReleaseResampler(st->resampler);
  st->resampler = nullptr;
  st->rate = rate;
  if (rate == 8000) return 0;
  st->resampler = CreateResampler(rate, 8000);
  return st->resampler ? 0 : -1;
}

void ReleaseCaptureState(CaptureState* st) {
  ReleaseResampler(st->resampler);
  st->resampler = nullptr;
}

void ProcessCaptureChunk(CaptureState* st, int k) {
  ++st->chunkNumber;
  // The same index again means the device went once round the ring unread.
  if (st->lastChunk >= 0 && k <= st->lastChunk) ++st->wraps;
  st->lastChunk = k;
  const uint32_t now = static_cast<uint32_t>(kChunkSamples) * (static_cast<uint32_t>(k) + 8u * st->wraps);

  int event = std::atomic_ref<int>(currentDtmfEvent).load();
  if (event < 0) event = TakePendingDtmf();
  if (event >= 0) {
    // The audio of these chunks is dropped; the previous chunk waits.
    EventStep(st, event, now);
    return;
  }

  st->timestamp = now;
  uint32_t volume = appConfig.inputVolume;
  ChunkLevels levels{};
  ConvertChunk(st->resampler, st->raw, st->chunkSamples, st->rate, volume, st->deviceLevel, st->converted, &levels);
  if (++st->levelTurn == 2) {
    st->levelTurn = 0;
    Ui().ShowLevels(levels.peak, TakeOutputPeak(), kSampleLimit);
  }

  if (volume != st->minimumVolume) st->minimumEnergy = -1;
  if (st->minimumEnergy < 0 || levels.energy < st->minimumEnergy) {
    st->minimumEnergy = levels.energy;
    st->minimumVolume = volume;
  }
  bool speech = levels.energy * 2 > st->minimumEnergy * 5;

  if (speech) {
    if (st->previousValid) SendAudio(st, st->previous);
    st->hangover = kHangover;
  } else if (st->hangover == 0) {
    RefreshCheck(st);
    KeepAliveCheck(st);
  } else if (--st->hangover == 0) {
    SendQuiet(st, kPassComfortNoise);
    KeepAliveCheck(st);
  } else if (st->previousValid) {
    SendAudio(st, st->previous);
  }

  std::memcpy(st->previous, st->converted, sizeof st->previous);
  st->previousValid = 1;
}

}  // namespace zolu
