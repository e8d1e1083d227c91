// A call's playback ring and the rules that place received audio in it. The
// RTP timestamp alone decides where a packet's samples go (there is no packet
// queue); the play cursor is kept a distance behind the newest packet: a fixed
// one, or one that follows the network (playout_target.h).
#pragma once
#include <cstdint>

#include "media/playout_target.h"
#include "platform/audio/play_buffer.h"

namespace zolu {

constexpr uint32_t kPlaybackRingBytes = 64000;  // 4 s at 8000 Hz
constexpr uint32_t kPlayoutTarget = 3000;       // 187.5 ms behind the newest packet
constexpr uint32_t kResyncAbove = 9600;         // 600 ms
constexpr uint32_t kResyncBelow = 640;          // 40 ms
constexpr uint32_t kPlayoutWriteBytes = 32000;  // 2 s written after every packet
constexpr int kFadeTailSamples = 40;

// Copies bytes into the ring at offset (wrapping), restoring a lost buffer and
// restarting it up to 4 lock attempts in all. Bytes written, or -1 when the
// write was dropped.
int WriteRing(PlayBuffer* ring, uint32_t offset, const void* data, uint32_t bytes);

// Byte offset of a timestamp's first sample.
uint32_t RingOffset(uint32_t timestamp);
// How far position w is ahead of play cursor p, both ring offsets.
uint32_t RingDistance(uint32_t w, uint32_t p);

// Newer than the last one, or small enough to be the numbers wrapping.
bool SequenceAccepted(uint16_t sequence, uint16_t lastRecvSeq);
// Adds the numbers skipped before sequence to lostPackets and moves lastRecvSeq.
void CountLostPackets(uint16_t sequence, uint16_t* lastRecvSeq, uint32_t* lostPackets);

// The ring volume in hundredths of a decibel for the output volume setting
// (0..200): 200 is full level, 0 is -80 dB.
int PlayoutVolume(uint32_t setting);

struct PlayoutState {
  int resync;
  int adaptive;  // the target follows the network
  uint32_t target;
  int64_t appliedVolume;  // setting last applied, -1 none
  int16_t fadeTail[kFadeTailSamples];
  uint16_t fadeSequence;  // 0 none
  uint32_t distance;      // last measured
  AdaptivePlayout follow;
  PlayoutStats stats;
};
void InitPlayoutState(PlayoutState* state, bool adaptive);

// For an audio or event packet at ring offset w: measures the distance to the
// play cursor, applies a changed volume setting (stored in *playoutVolume),
// and moves the cursor target bytes behind w when resync is due; when the
// target follows the network, also where the network asks for it. decoded:
// the packet's samples, null for an event of count samples. The distance to
// use afterwards.
uint32_t PlacePacket(PlayoutState* state, PlayBuffer* ring, uint32_t w, uint32_t volumeSetting,
                     int* playoutVolume, const int16_t* decoded = nullptr, int count = 0);

// After decoding an audio packet: its last 40 samples, fading out, become the
// tail that a following pause uses; fewer than 40 samples leave no tail.
void KeepFadeTail(PlayoutState* state, const int16_t* decoded, int count, uint16_t sequence);

// A comfort-noise packet with this sequence number whose buffer starts at ring
// offset w: when it follows the speech packet that left the tail, the tail is
// added to the buffer's start and w moves back over it. Clears the tail and
// asks for a resync. The offset to write at.
uint32_t FadeIntoPause(PlayoutState* state, int16_t* buffer, uint16_t sequence, uint32_t w);

// The peak of what every call played since the level meter last read it.
void RaiseOutputPeak(const int16_t* samples, int count);
int TakeOutputPeak();

}  // namespace zolu
