// The phone's one capture thread: reads the microphone in 40 ms chunks, tells
// speech from silence and sends one packet per chunk to every call with media.
#pragma once
#include <cstdint>

#include "media/chunk_convert.h"
#include "media/payload_codec.h"

namespace zolu {

constexpr int kFirstHangover = 50;       // chunks of audio sent before the first pause
constexpr int kHangover = 30;            // 1.2 s of audio after speech stops
constexpr uint32_t kKeepAliveChunks = 750;  // 30 s
// During silence a peer hears from us at least this often (5 s): some end a
// call after a few seconds without RTP.
constexpr uint32_t kQuietRefreshChunks = 125;
constexpr int kEventPackets = 8;
constexpr int kMaxChunkSamples = 44100 * 320 / 8000;  // 40 ms at the highest device rate

struct CaptureState {
  int rate;
  int chunkSamples;
  Resampler* resampler;  // device rate to 8000 Hz; null at 8000 Hz
  bool deviceLevel;      // the capture device has a mixer for the lower volumes
  int16_t raw[kMaxChunkSamples];
  int16_t converted[kConvertedSamples];
  int16_t previous[kConvertedSamples];
  int previousValid;

  uint32_t timestamp;  // shared by every call: 8000 Hz samples since capture started
  uint32_t chunkNumber;
  uint32_t wraps;
  int lastChunk;  // -1 before the first

  int64_t minimumEnergy;  // -1 none yet
  uint32_t minimumVolume;
  int hangover;
  uint32_t lastQuietPacket;  // chunk number of the last comfort-noise or keep-alive packet
  uint32_t lastRefresh;      // chunk number of the last packet sent for the silence

  int eventPackets;  // sent for the current event
  uint32_t eventTimestamp;  // where the current event began
  int levelTurn;
  ChunkEncodeCache cache;
};

// -1 when the rate converter cannot be had; release with ReleaseCaptureState.
int InitCaptureState(CaptureState* state, int rate, int chunkBytes);
void ReleaseCaptureState(CaptureState* state);
// The same capture on another device: a new rate gets its converter, the
// timestamps and the speech detector run on. 0 or -1.
int ReuseCaptureState(CaptureState* state, int rate, int chunkBytes);

// Everything done for chunk k of the capture ring once its raw samples are in
// state->raw: timestamp, conversion, speech detector, comfort noise,
// keep-alives, telephone events and the send passes.
void ProcessCaptureChunk(CaptureState* state, int k);

// Starts the thread unless it runs. 0, or -1 when it could not be created.
int StartCaptureThread();
bool CaptureThreadRunning();
// Waits, in short sleeps, at most maxMs for the capture thread to end.
void WaitForCaptureThread(int maxMs);

// A dial-pad key during a call: event 0-9, 10 for '*', 11 for '#'. A key
// pressed while an event is being sent follows it as an event of its own.
void SendDtmf(int event);
// The event being sent, or -1.
int CurrentDtmfEvent();
// A new capture thread starts without a pending or waiting key.
void ClearDtmfEvent();
// The event code of a dial-pad character, or -1.
int DtmfEventForKey(char key);

}  // namespace zolu
