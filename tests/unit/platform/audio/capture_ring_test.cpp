// The capture ring hands out completed chunks oldest first, also when the
// reader wakes late and the device has meanwhile wrapped around.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/capture_ring.h"

namespace zolu {
namespace {

constexpr int kChunkBytes = 8;  // four samples

void PushChunks(CaptureRing& ring, int chunks) {
  std::vector<int16_t> samples(static_cast<size_t>(chunks * kChunkBytes / 2), 1);
  ring.Push(samples.data(), static_cast<int>(samples.size()));
}

TEST(CaptureRingTest, ALateWakeGetsTheOldestChunkFirstAcrossTheWrap) {
  struct Case {
    int before;  // chunks completed and read before the late wake
    int late;    // chunks completed while the reader slept
    std::vector<int> expected;
  } cases[] = {
      {7, 2, {7, 0}},
      {6, 3, {6, 7, 0}},
      {5, 8, {5, 6, 7, 0, 1, 2, 3, 4}},
      {0, 3, {0, 1, 2}},
      {8, 1, {0}},
  };
  for (const Case& c : cases) {
    CaptureRing ring(8000, kChunkBytes);
    ASSERT_TRUE(ring.Valid());
    ring.Start(true);
    for (int i = 0; i < c.before; ++i) {
      PushChunks(ring, 1);
      EXPECT_EQ(ring.WaitChunk(0), i % kCaptureChunks);
    }
    PushChunks(ring, c.late);
    std::vector<int> got;
    for (int k; (k = ring.WaitChunk(0)) != kWaitTimedOut;) got.push_back(k);
    EXPECT_EQ(got, c.expected) << c.before << " then " << c.late;
  }
}

}  // namespace
}  // namespace zolu
