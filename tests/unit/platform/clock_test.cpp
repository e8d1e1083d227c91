/*
 * Checks that TickMs follows a replaced tick source and, after null, real time again.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace zolu {
namespace {

uint32_t g_fake = 0;
uint32_t FakeTick() { return g_fake; }

TEST(Clock, ReplacedTickSourceDrivesTickMs) {
  g_fake = 123456;
  SetTickSource(FakeTick);
  EXPECT_EQ(TickMs(), 123456u);
  g_fake += 250;
  EXPECT_EQ(TickMs(), 123706u);
  SetTickSource(nullptr);
  uint32_t a = TickMs();
  SleepMs(20);
  // Leaves 5 ms of slack below the sleep.
  EXPECT_GE(TickMs() - a, 15u);
}

}  // namespace
}  // namespace zolu
