// How far the play cursor stays behind the newest packet when it follows the
// network. Every packet's distance to the cursor is kept for the last few
// seconds; the latest of them must still arrive a little ahead of what the
// mixer takes. The cursor moves back at once when a packet comes close to
// being late, and forward only over silence, so speech is never cut.
#pragma once
#include <cstdint>

#include "engine/call_session.h"

namespace zolu {

constexpr int kAdaptiveWindow = 256;         // packets: 5 s of 20 ms packets
constexpr uint32_t kAdaptiveFloor = 320;     // 20 ms, the smallest target
constexpr uint32_t kAdaptiveStart = 640;     // 40 ms until the network is seen
constexpr uint32_t kAdaptiveMargin = 160;    // 10 ms beyond the mixer's lead
constexpr uint32_t kAdaptiveHeadroom = 160;  // 10 ms more after a move back
constexpr uint32_t kAdaptiveShrinkStep = 80; // 5 ms of silence skipped per packet
constexpr uint32_t kAdaptiveCeiling = 9280;  // a little under the 600 ms resync
// A decoded packet whose samples stay below this is silence.
constexpr int kSilentPeak = 1000;

struct AdaptivePlayout {
  // Distances measured (bytes, negative when the packet was late) less the
  // cursor moves made before them, so that old and new ones compare.
  int64_t seen[kAdaptiveWindow];
  int count;
  int next;
  int64_t moved;       // the cursor moves so far, back positive
  uint32_t silentRun;  // bytes of silence ending with the newest packet
};

void InitAdaptivePlayout(AdaptivePlayout* a);

// One audio packet (or one event packet of count samples: samples null) at
// signed distance d from the play cursor. lead: what the mixer has already
// taken beyond the cursor. requested: the cursor is to be placed afresh (the
// first audio after a pause or a stall). Gives the distance the packet is to
// have: d itself when the cursor stays, and updates the target and the counts
// in stats. An event moves the cursor only when its timestamp jumped.
int64_t FollowNetwork(AdaptivePlayout* a, int64_t d, uint32_t lead, const int16_t* samples, int count,
                      bool requested, PlayoutStats* stats);

// True when no sample of the packet reaches kSilentPeak.
bool SilentPacket(const int16_t* samples, int count);

}  // namespace zolu
