/*
 * Sets up call sessions by hand, runs the "playout" console command against them and compares the
 * printed text exactly. The command reads the global session table, the engine's selected session
 * and the configuration, so the fixture resets all three around each test. Output passes through a
 * temporary file that Run empties after reading, which lets one test issue several commands.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console_commands.h"
#include "console/console_notifier.h"
#include "engine/phone_engine.h"
#include "storage/app_config.h"

namespace zolu {
namespace {

// "playout" prints the current call's playout figures on one line.
class PlayoutCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    engine.selectedSession = nullptr;
    appConfig.playoutFixed = 0;
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
  }
  void TearDown() override {
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    engine.selectedSession = nullptr;
    appConfig.playoutFixed = 0;
    if (out_) std::fclose(out_);
  }
  // Returns what this one command printed. The flush and rewind are required between writing and
  // reading the same stream.
  std::string Run(const char* command) {
    ConsoleNotifier notifier(out_, false);
    EXPECT_EQ(RunConsoleCommand(command, notifier), 0);
    std::fflush(out_);
    std::rewind(out_);
    char buffer[512] = {};
    std::string text;
    while (std::fgets(buffer, sizeof buffer, out_)) text += buffer;
    // Truncating does not move the file position, so the rewind makes the next command write from
    // offset 0; without the truncation its output would be read back with remains of a longer
    // earlier line.
    std::rewind(out_);
    if (ftruncate(fileno(out_), 0) != 0) ADD_FAILURE() << "cannot empty the output";
    return text;
  }
  // Makes a slot look like a live call without going through the allocator; figures not set by the
  // test stay zero from SetUp.
  static CallSession& Call(int slot) {
    CallSession& s = sessions[slot];
    s.index = slot;
    s.inUse = 1;
    s.kind = kSessionCall;
    s.state = kInvite;
    return s;
  }
  FILE* out_ = nullptr;
};

TEST_F(PlayoutCommandTest, PrintsTheFiguresOfTheCurrentCall) {
  EXPECT_EQ(Run("playout"), "error no call\n");

  CallSession& s = Call(3);
  s.lostPackets = 4;
  s.playoutStats.packets = 1250;
  s.playoutStats.late = 7;
  s.playoutStats.resyncs = 1;
  s.playoutStats.grownBytes = 640;
  s.playoutStats.shrunkBytes = 328;  // 20.5 ms
  s.playoutStats.targetBytes = 1000;
  s.playoutStats.distanceBytes = 1288;
  s.playoutStats.deviceMs = 20;
  s.playoutStats.mode = kPlayoutModeAdaptive;
  // Byte figures turn into milliseconds at 16 bytes each (8000 samples of 2 bytes per second):
  // 1000 / 16 = 62.5 and 1288 / 16 = 80.5. The heard delay adds the device's 20 to the distance,
  // giving 100.5.
  EXPECT_EQ(Run("playout"),
            "playout mode=adaptive target=62.5ms distance=80.5ms device=20ms heard=100.5ms packets=1250 late=7 lost=4 "
            "resyncs=1 grown=40.0ms shrunk=20.5ms\n");

  appConfig.playoutFixed = 1;
  CallSession& other = Call(5);
  other.playoutStats.targetBytes = 3000;
  other.playoutStats.distanceBytes = 3000;
  EXPECT_EQ(Run("playout"),
            "playout mode=fixed target=187.5ms distance=187.5ms device=0ms heard=187.5ms packets=0 late=0 lost=0 "
            "resyncs=0 grown=0.0ms shrunk=0.0ms\n")
      << "the last call when none is selected; it has no playout yet, so the setting tells";
  engine.selectedSession = &s;
  std::string selected = Run("playout");
  EXPECT_NE(selected.find("packets=1250 "), std::string::npos) << "the selected call";
  EXPECT_EQ(selected.substr(0, 21), "playout mode=adaptive") << "the mode its playout started with";
  // An explicit slot number wins over the selected call, and an unused slot is an error instead of
  // falling back to another call.
  EXPECT_EQ(Run("playout 5").substr(0, 30), "playout mode=fixed target=187.");
  EXPECT_EQ(Run("playout 9"), "error no call\n");
}

}  // namespace
}  // namespace zolu
