/*
 * Fills a gap by looping the end of the decoded audio. A correlation search picks how many
 * trailing samples form one cycle, which then repeats under a linear fade.
 */
#include "media/concealment.h"

#include <cstring>

namespace zolu {

namespace {

constexpr int kMinPeriod = 20;   // 2.5 ms: 400 Hz
constexpr int kMaxPeriod = 160;  // 20 ms: 50 Hz
constexpr int kMatch = 80;       // samples compared per candidate period

// The period whose shifted copy of the last kMatch samples matches them best
// (normalised cross-correlation).
int BestPeriod(const int16_t* last, int count) {
  // Keeps the look-back inside the buffer: 200 samples allow periods up to 120.
  int longest = count - kMatch < kMaxPeriod ? count - kMatch : kMaxPeriod;
  int best = 0;
  double bestScore = 0.0;
  const int16_t* tail = last + count - kMatch;
  for (int period = kMinPeriod; period <= longest; ++period) {
    const int16_t* back = tail - period;
    double xy = 0, yy = 0;
    for (int i = 0; i < kMatch; ++i) {
      xy += static_cast<double>(tail[i]) * back[i];
      yy += static_cast<double>(back[i]) * back[i];
    }
    // Squaring would hide a negative correlation, and a silent stretch would divide by zero.
    if (yy <= 0 || xy <= 0) continue;
    double score = xy * xy / yy;
    if (score > bestScore) {
      bestScore = score;
      best = period;
    }
  }
  return best ? best : (longest >= kMinPeriod ? longest : 0);
}

}  // namespace

void ConcealAfter(const int16_t* last, int count, int16_t* out) {
  std::memset(out, 0, sizeof(int16_t) * kConcealSamples);
  if (!last || count < kMinPeriod * 2) return;
  // With 40 to 99 samples the search has no room, so half the buffer loops: 60 give a period of
  // 30.
  int period = count >= kMinPeriod + kMatch ? BestPeriod(last, count) : count / 2;
  if (period <= 0) return;
  const int16_t* cycle = last + count - period;
  for (int i = 0; i < kConcealSamples; ++i) {
    double fade = static_cast<double>(kConcealSamples - i) / kConcealSamples;
    out[i] = static_cast<int16_t>(cycle[i % period] * fade);
  }
}

}  // namespace zolu
