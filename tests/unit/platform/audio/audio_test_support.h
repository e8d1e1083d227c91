// Helpers shared by the sound tests: a clock the test moves by hand and
// scratch file paths.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace zolu::test {

inline std::atomic<uint32_t> fakeNow{1000};
inline uint32_t FakeTick() { return fakeNow.load(); }

// Installs the hand-moved clock for the lifetime of a test.
class ManualClock {
 public:
  ManualClock() { SetTickSource(FakeTick); }
  ~ManualClock() { SetTickSource(nullptr); }
  void Advance(uint32_t ms) { fakeNow.fetch_add(ms); }
};

inline std::string ScratchPath(const char* name) {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  return testing::TempDir() + "zolu_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
         info->name() + "_" + name;
}

// A scratch file removed when the test is done with it.
class ScratchFile {
 public:
  explicit ScratchFile(const char* name) : path_(ScratchPath(name)) {}
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const char* c_str() const { return path_.c_str(); }
  operator const std::string&() const { return path_; }

 private:
  std::string path_;
};

inline double Rms(const int16_t* samples, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return count ? std::sqrt(sum / count) : 0.0;
}

// Goertzel amplitude of one frequency over count samples at rate.
inline double ToneAmplitude(const int16_t* s, int count, double hz, int rate) {
  double coefficient = 2 * std::cos(2 * M_PI * hz / rate), q1 = 0, q2 = 0;
  for (int i = 0; i < count; ++i) {
    double q0 = coefficient * q1 - q2 + s[i];
    q2 = q1;
    q1 = q0;
  }
  return std::sqrt(q1 * q1 + q2 * q2 - coefficient * q1 * q2) * 2 / count;
}

}  // namespace zolu::test
