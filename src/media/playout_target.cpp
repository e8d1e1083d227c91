#include "media/playout_target.h"

#include <cstring>

#include "media/playback_ring.h"

namespace zolu {

void InitAdaptivePlayout(AdaptivePlayout* a) { std::memset(a, 0, sizeof *a); }

bool SilentPacket(const int16_t* samples, int count) {
  for (int i = 0; i < count; ++i)
    if (samples[i] >= kSilentPeak || samples[i] <= -kSilentPeak) return false;
  return true;
}

namespace {

void Remember(AdaptivePlayout* a, int64_t d) {
  a->seen[a->next] = d - a->moved;
  a->next = (a->next + 1) % kAdaptiveWindow;
  if (a->count < kAdaptiveWindow) ++a->count;
}

// The smallest and largest distance of the window, as they would be now.
void Extremes(const AdaptivePlayout* a, int64_t* least, int64_t* most) {
  int64_t lo = a->seen[0], hi = a->seen[0];
  for (int i = 1; i < a->count; ++i) {
    if (a->seen[i] < lo) lo = a->seen[i];
    if (a->seen[i] > hi) hi = a->seen[i];
  }
  *least = lo + a->moved;
  *most = hi + a->moved;
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

int64_t FollowNetwork(AdaptivePlayout* a, int64_t d, uint32_t lead, const int16_t* samples, int count,
                      bool requested, PlayoutStats* stats) {
  const int64_t low = static_cast<int64_t>(lead) + kAdaptiveMargin;
  const int64_t comfortable = low + kAdaptiveHeadroom;
  const int64_t smallest = comfortable > kAdaptiveFloor ? comfortable : kAdaptiveFloor;
  const int64_t bytes = 2 * static_cast<int64_t>(count);
  const int64_t far = kResyncAbove;

  // An event packet repeats one tone from the event's start: only where the
  // tone ends says whether it is early or late, and it tells nothing of the
  // network.
  const int64_t end = samples ? d : d + bytes;
  if (end > far || end < -far) {
    // A jump of the timestamps: what was seen before no longer compares.
    a->count = 0;
    a->next = 0;
    a->silentRun = 0;
    if (!requested) ++stats->resyncs;
    return stats->targetBytes ? stats->targetBytes : kAdaptiveStart;
  }
  if (!samples) return d;

  bool silent = SilentPacket(samples, count);
  int64_t silentBefore = a->silentRun;
  a->silentRun = silent ? a->silentRun + static_cast<uint32_t>(bytes) : 0;
  if (d < static_cast<int64_t>(lead)) ++stats->late;

  Remember(a, d);
  int64_t least = 0, most = 0;
  Extremes(a, &least, &most);
  int64_t target = Clamp(comfortable + (most - least), smallest, kAdaptiveCeiling);
  stats->targetBytes = static_cast<uint32_t>(target);

  // Only silence from the cursor to this packet: the cursor may move either
  // way without cutting a word.
  bool quietAhead = silent && silentBefore >= d;
  int64_t to = d;
  if (requested) {
    // After a pause or a stall: placed so that the latest packet of late
    // comes just in time.
    to = d + (comfortable - least);
  } else if (d < low) {
    // Back at once, and as much again as this packet was short of the margin:
    // the next one may be later still.
    to = comfortable + (low - d);
  } else if (quietAhead) {
    if (least < low + kAdaptiveHeadroom / 2) {
      to = d + (comfortable - least);
    } else if (least > comfortable + kAdaptiveHeadroom) {
      // A little at a time: quiet audio may be a soft word.
      int64_t step = least - comfortable;
      to = d - (step < kAdaptiveShrinkStep ? step : kAdaptiveShrinkStep);
    }
  }
  if (to > kAdaptiveCeiling && to > d) to = d > kAdaptiveCeiling ? d : kAdaptiveCeiling;
  if (to > d) stats->grownBytes += static_cast<uint32_t>(to - d);
  if (to < d) stats->shrunkBytes += static_cast<uint32_t>(d - to);
  a->moved += to - d;
  return to;
}

}  // namespace zolu
