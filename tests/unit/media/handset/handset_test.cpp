// The handset against the simulated adapter library (tests/handset): register
// sequences, tones, the ring cadence on a replaced clock, keys and the hook.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/notifier.h"
#include "support/quiet_notifier.h"
#include "media/handset/handset.h"
#include "media/handset/handset_control.h"
#include "platform/clock.h"
#include "platform/handset/handset_library.h"

namespace zolu {
namespace {

// One entry of the simulator's write log: the letter of the register set ('D' direct, 'I'
// indirect, 'B' a third set), the register number and the value written. Equality over all three
// fields lets a test compare whole sequences, so a wrong order fails as surely as a wrong value.
struct W {
  char kind;
  int reg;
  int value;
  bool operator==(const W& o) const { return kind == o.kind && reg == o.reg && value == o.value; }
};

// Lets a failed comparison print entries as, for example, D64=0x11. The closing std::dec matters
// because std::hex stays set on the stream, and the next register number would otherwise come out
// in hex.
std::ostream& operator<<(std::ostream& os, const W& w) {
  return os << w.kind << w.reg << "=0x" << std::hex << w.value << std::dec;
}

// The simulator's own control functions, from the same loaded library.
struct Sim {
  // Loading the same path again yields the same library instance, so these calls act on the state
  // the handset code is using. The handle is not closed here, so the simulator and its log outlive
  // CloseHandset.
  void* handle = dlopen(ZOLU_HANDSET_SIM, RTLD_NOW);
  template <typename F>
  F Fn(const char* name) {
    // The cast is unchecked: F must match the function's real signature, and a misspelt name gives
    // a null pointer that crashes when called.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void Reset() { Fn<void (*)()>("HxSimReset")(); }
  void Identity(int id) { Fn<void (*)(int)>("HxSimSetIdentity")(id); }
  void Hook(bool offHook) { Fn<void (*)(int)>("HxSimSetHook")(offHook ? 1 : 0); }
  void Key(int chipCode) { Fn<void (*)(int)>("HxSimPressKey")(chipCode); }
  void ResetChip() { Fn<void (*)()>("HxSimResetChip")(); }
  void FailWritesAfter(int n) { Fn<void (*)(int)>("HxSimFailWritesAfter")(n); }
  // Returns the log from index `from` to its end. Tests take Count() before an action and pass it
  // here, so that only the writes of that action are compared.
  std::vector<W> Writes(int from = 0) {
    std::vector<W> out;
    int n = Fn<int (*)()>("HxSimWriteCount")();
    auto get = Fn<int (*)(int, char*, int*, int*)>("HxSimGetWrite");
    for (int i = from; i < n; ++i) {
      W w{};
      get(i, &w.kind, &w.reg, &w.value);
      out.push_back(w);
    }
    return out;
  }
  int Count() { return Fn<int (*)()>("HxSimWriteCount")(); }
};

class HandsetEvents : public testing_support::QuietNotifier {
 public:
  std::vector<std::string> events;
  // The value arrives as a character code, not as the chip's key code, so key 10 is recorded as
  // "key 0".
  void OnHandsetKey(int c) override { events.push_back(std::string("key ") + static_cast<char>(c)); }
  void OnHandsetHook(int onHook) override { events.push_back(onHook ? "hook on" : "hook off"); }
};

// The time in ms that the handset code sees. It moves only when a test changes it, which makes
// cadence and bounce limits exact to the millisecond.
uint32_t g_now = 100000;
uint32_t FakeTick() { return g_now; }

class HandsetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(sim.handle, nullptr) << dlerror();
    sim.Reset();
    SetNotifier(&events);
    // With the thread off, the tests call HandsetPollEvents and HandsetCadenceStep themselves, so
    // no write or event turns up between two checks. This has to be set before the handset is
    // opened.
    SetHandsetThreadEnabled(false);
    g_now = 100000;
    SetTickSource(FakeTick);
  }
  // The handset is closed first, while its notifier and clock are still in place. The notifier
  // must then be unset because it points to a member of this fixture, which is destroyed after the
  // test.
  void TearDown() override {
    CloseHandset();
    SetTickSource(nullptr);
    SetHandsetThreadEnabled(true);
    SetNotifier(nullptr);
  }
  void Open() {
    ASSERT_EQ(OpenHandsetFrom(ZOLU_HANDSET_SIM), 0);
    // Drops whatever opening reported, so that tests count only the events they cause.
    events.events.clear();
  }
  Sim sim;
  HandsetEvents events;
};

// Written out from the adapter's start-up sequence, register by register.
std::vector<W> InitSequence() {
  std::vector<W> s = {{'B', 18, 0}, {'B', 19, 0x40}, {'B', 0, 0x50}, {'B', 41, 0x20}, {'B', 0, 0x51}, {'D', 67, 0x1E}};
  const int ir[43] = {0x55C2, 0x51E6, 0x4B85, 0x4937, 0x3333, 0x0202, 0x0202, 0x0198, 0x0198, 0x0611, 0x0202,
                      0x00E5, 0x0A1C, 0x6D40, 0x0470, 0x0000, 0x4A80, 0x0830, 0x0000, 0x0000, 0x7EF0, 0x0160,
                      0x0000, 0x2000, 0x2000, 0x0000, 0x2000, 0x4000, 0x1000, 0x3600, 0x1000, 0x0200, 0x0550,
                      0x2600, 0x1B80, 0x8000, 0x0320, 0x0100, 0x0100, 0x0010, 0x0C00, 0x0C00, 0x1000};
  // The index is the register number, so the table's order is part of the expectation. With 6
  // writes before it and 26 after, the whole sequence is 75 writes.
  for (int i = 0; i < 43; ++i) s.push_back({'I', i, ir[i]});
  std::vector<W> rest = {{'D', 92, 0xC8}, {'D', 97, 0},    {'D', 93, 0x19}, {'D', 14, 0},    {'D', 93, 0x99},
                         {'D', 97, 0},    {'D', 96, 0x78}, {'D', 64, 0x11}, {'I', 97, 0},    {'D', 1, 0x2A},
                         {'D', 2, 0},     {'D', 3, 0},     {'D', 4, 0},     {'D', 5, 0},     {'D', 8, 0},
                         {'D', 18, 0xFF}, {'D', 19, 0xFF}, {'D', 20, 0xFF}, {'D', 21, 0},    {'D', 22, 2},
                         {'D', 23, 1},    {'D', 22, 3},    {'B', 18, 0x08}, {'B', 19, 0x48}, {'B', 18, 0x18},
                         {'B', 19, 0x58}};
  s.insert(s.end(), rest.begin(), rest.end());
  return s;
}

TEST_F(HandsetTest, OpenWritesTheStartUpSequenceAndReportsTheHook) {
  // The hook is lifted before opening because the report is expected from the opening itself. The
  // Open() helper would not do here, as it clears the events.
  sim.Hook(true);
  ASSERT_EQ(OpenHandsetFrom(ZOLU_HANDSET_SIM), 0);
  EXPECT_TRUE(HandsetPresent());
  EXPECT_EQ(sim.Writes(), InitSequence());
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0], "hook off");  // a receiver already lifted is noticed
}

TEST_F(HandsetTest, OnlyTheTwoKnownIdentitiesAreUsed) {
  struct Case {
    int identity;
    int result;
  } cases[] = {{33564, 0}, {33566, 0}, {33565, -1}, {0, -1}};
  for (const Case& c : cases) {
    // The log has to start empty for each row: the refused identities come after accepted ones,
    // whose writes would otherwise make Count() positive.
    sim.Reset();
    sim.Identity(c.identity);
    EXPECT_EQ(OpenHandsetFrom(ZOLU_HANDSET_SIM), c.result) << c.identity;
    EXPECT_EQ(HandsetPresent(), c.result == 0) << c.identity;
    EXPECT_EQ(sim.Count() > 0, c.result == 0) << "no register touched for a refused device";
    CloseHandset();
  }
}

TEST_F(HandsetTest, NoLibraryMeansNoHandset) {
  EXPECT_EQ(OpenHandsetFrom("/nonexistent/libHxIpSys.so"), -1);
  EXPECT_FALSE(HandsetPresent());
  // A library without the entry point is no adapter library either.
  EXPECT_EQ(OpenHandsetFrom("libm.so.6"), -1);
  EXPECT_FALSE(HandsetPresent());
  EXPECT_FALSE(HandsetLibraryLoaded());
  StartHandsetSignal(kHandsetDialTone);  // harmless without a device
  // -1 stands for no signal, which shows that the start above was not even remembered.
  EXPECT_EQ(HandsetSignal(), -1);
}

TEST_F(HandsetTest, AFailedWriteDuringStartUpStopsTheChipSetUp) {
  sim.FailWritesAfter(10);  // inside the indirect register table
  SlicHandset device(0);
  ASSERT_EQ(LoadHandsetLibraryFrom(ZOLU_HANDSET_SIM), 0);
  // Init reports 0 even though the writes stopped early, so the log is what shows where the set-up
  // ended.
  EXPECT_EQ(device.Init(), 0);
  std::vector<W> w = sim.Writes();
  ASSERT_EQ(w.size(), 10u);
  // The tenth write: six come before the indirect table, then its registers 0 to 3, and entry 3 is
  // 0x4937.
  EXPECT_EQ(w.back(), (W{'I', 3, 0x4937}));
  UnloadHandsetLibrary();
}

TEST_F(HandsetTest, TonesProgramBothOscillators) {
  Open();
  // 420 Hz: cos(420 * 2pi / 8000) * 32768 = 31001 (0x7919); the sine term 681 (0x2A9).
  struct Case {
    int type;
    int onLow, onHigh, offLow, offHigh;
  } cases[] = {{kHandsetBusyTone, 0xB8, 0x0B, 0xB8, 0x0B},  // 0.4 s is 3000 steps, not 3200
               {kHandsetDialTone, 0x00, 0xFA, 0x00, 0x00}};  // 8 s is 64000
  // The rows depend on their order: the busy tone is still on when the dial tone starts, so only
  // the second row begins with two extra writes.
  for (const Case& c : cases) {
    int from = sim.Count();
    StartHandsetSignal(c.type);
    // Each duration is split into a low and a high byte: 3000 is 0x0BB8, giving 0xB8 and 0x0B, and
    // 64000 is 0xFA00, giving 0x00 and 0xFA. Both oscillators get the same values, and registers
    // 32 and 33 come last, so neither is switched on before it is fully programmed.
    std::vector<W> expected = {{'I', 13, 0x7919}, {'I', 14, 0x2A9}, {'I', 15, 0},       {'D', 36, c.onLow},
                               {'D', 37, c.onHigh}, {'D', 38, c.offLow}, {'D', 39, c.offHigh}, {'I', 16, 0x7919},
                               {'I', 17, 0x2A9}, {'I', 18, 0},       {'D', 40, c.onLow}, {'D', 41, c.onHigh},
                               {'D', 42, c.offLow}, {'D', 43, c.offHigh}, {'D', 32, 0x9F}, {'D', 33, 0x9F}};
    std::vector<W> got = sim.Writes(from);
    if (c.type == kHandsetDialTone) got.erase(got.begin(), got.begin() + 2);  // the busy tone stopped first
    EXPECT_EQ(got, expected) << c.type;
    EXPECT_EQ(HandsetSignal(), c.type);
  }
  int from = sim.Count();
  StopHandsetSignal();
  EXPECT_EQ(sim.Writes(from), (std::vector<W>{{'D', 32, 0}, {'D', 33, 0}}));
  EXPECT_EQ(HandsetSignal(), -1);
}

TEST_F(HandsetTest, OscillatorListingForTheDeveloper) {
  // The sink is a plain function pointer, so the lambda cannot capture and needs a static to write
  // to. A static keeps its text if the test is repeated in one process, hence the clear.
  static std::string listing;
  listing.clear();
  SetHandsetDebugSink([](const char* text) { listing += text; });
  Open();
  StartHandsetSignal(kHandsetBusyTone);
  SetHandsetDebugSink(nullptr);
  // The sink was already set during Open, so this also shows that the start-up writes are not
  // listed.
  EXPECT_EQ(listing,
            "\n\nf1 = 420Hz, f2 = 420Hz, tOn = 0.40, tOff = 0.40\n\n"
            "WriteProSlicIndirectReg(13, 0x7919);\nWriteProSlicIndirectReg(14, 0x2a9);\n"
            "WriteProSlicIndirectReg(15, 0x0);\n\n"
            "WriteProSlicDirectReg(36, 0xb8);\nWriteProSlicDirectReg(37, 0xb);\n"
            "WriteProSlicDirectReg(38, 0xb8);\nWriteProSlicDirectReg(39, 0xb);\n\n"
            "WriteProSlicIndirectReg(16, 0x7919);\nWriteProSlicIndirectReg(17, 0x2a9);\n"
            "WriteProSlicIndirectReg(18, 0x0);\n\n"
            "WriteProSlicDirectReg(40, 0xb8);\nWriteProSlicDirectReg(41, 0xb);\n"
            "WriteProSlicDirectReg(42, 0xb8);\nWriteProSlicDirectReg(43, 0xb);\n");
}

// The bell: an instant of ringing, then 1 s off and 2 s on, round and round.
TEST_F(HandsetTest, RingCadenceOnAReplacedClock) {
  Open();
  int from = sim.Count();
  StartHandsetSignal(kHandsetRinging);
  EXPECT_EQ(sim.Writes(from), (std::vector<W>{{'D', 64, 0x44}}));
  // 0x44 rings and 0x11 is silent. The first ring ends at 3 ms, then 1000 ms of silence lead to
  // 1003, 2000 ms of ringing to 3003 and 1000 ms of silence to 4003. The rows at 2, 1002 and 3002
  // check that no change comes a millisecond early.
  struct Step {
    uint32_t at;     // ms after the start
    int ringWrite;   // the DR64 value written at this step, or -1 for none
  } steps[] = {{0, -1},       {2, -1},       {3, 0x11},     {500, -1},     {1002, -1},   {1003, 0x44},
               {2000, -1},    {3002, -1},    {3003, 0x11},  {4003, 0x44},  {6003, 0x11}, {7003, 0x44}};
  uint32_t start = g_now;
  for (const Step& s : steps) {
    g_now = start + s.at;
    int before = sim.Count();
    HandsetCadenceStep();
    std::vector<W> w = sim.Writes(before);
    if (s.ringWrite < 0)
      EXPECT_TRUE(w.empty()) << s.at;
    else
      EXPECT_EQ(w, (std::vector<W>{{'D', 64, s.ringWrite}})) << s.at;
  }
  from = sim.Count();
  StopHandsetSignal();
  EXPECT_EQ(sim.Writes(from), (std::vector<W>{{'D', 64, 0x11}}));
  // 5 s is longer than either phase, so a cadence still running would have to write here.
  g_now += 5000;
  HandsetCadenceStep();
  EXPECT_EQ(sim.Count(), from + 1) << "no cadence once stopped";
}

TEST_F(HandsetTest, KeysAndHookReachTheUserInterface) {
  Open();
  // The chip's tone codes: 1-9, 10 for 0, 11 '*', 12 '#'.
  const char* expected = "1234567890*#";
  // Each key is polled before the next is pressed, so the twelve arrive as separate events.
  for (int code = 1; code <= 12; ++code) sim.Key(code), HandsetPollEvents();
  ASSERT_EQ(events.events.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(events.events[i], std::string("key ") + expected[i]);
  events.events.clear();
  StartHandsetSignal(kHandsetDialTone);
  sim.Key(5);
  HandsetPollEvents();
  EXPECT_EQ(HandsetSignal(), -1) << "a key stops the tone";
  sim.Hook(true);
  // The result is 1 when something was handled and 0, as at the end of this test, when nothing was
  // waiting.
  EXPECT_EQ(HandsetPollEvents(), 1);
  StartHandsetSignal(kHandsetBusyTone);
  sim.Hook(false);
  HandsetPollEvents();
  EXPECT_EQ(events.events, (std::vector<std::string>{"key 5", "hook off", "hook on"}));
  EXPECT_EQ(HandsetSignal(), -1) << "going on hook stops the busy tone";
  EXPECT_EQ(HandsetPollEvents(), 0);  // nothing pending
}

TEST_F(HandsetTest, AResetChipIsSetUpAgainBeforeThePollGoesOn) {
  Open();
  sim.ResetChip();  // DR64 reads 0
  int from = sim.Count();
  HandsetPollEvents();
  std::vector<W> w = sim.Writes(from);
  std::vector<W> init = InitSequence();
  // Guards the indexing below, which reads two entries past the start-up sequence.
  ASSERT_GE(w.size(), init.size() + 2);
  EXPECT_EQ(std::vector<W>(w.begin(), w.begin() + static_cast<long>(init.size())), init);
  // Then the poll itself: the interrupt registers written back.
  EXPECT_EQ(w[init.size()].reg, 19);
  EXPECT_EQ(w[init.size() + 1].reg, 20);
  // A chip that keeps its set-up is left alone.
  from = sim.Count();
  // The repeated set-up wrote 0x11 to DR64, so it no longer reads 0 and this poll makes just its
  // own two writes.
  HandsetPollEvents();
  EXPECT_EQ(sim.Writes(from).size(), 2u);
}

// The front end's side, over a host that records what it was asked to do.
class Host : public HandsetHost {
 public:
  bool showsCall = false;
  // Not empty at first, so that both clearing it and leaving it alone can be seen.
  std::string number = "555";
  std::vector<std::string> did;
  bool ShowsCall() override { return showsCall; }
  void ClearNumber() override { number.clear(); }
  void TypeIntoNumber(char c) override { number += c; }
  void DialNumber() override { did.push_back("dial " + number); }
  void AnswerRingingCall() override { did.push_back("answer"); }
  void EndSelectedCall() override { did.push_back("end"); }
};

TEST_F(HandsetTest, TheFrontEndsUseOfTheHandset) {
  Open();
  Host host;
  HandsetControl control(host);
  control.OnHandsetHook(1);  // on hook at the start
  host.did.clear();
  // A call rings while on hook: the bell rings; lifting answers it.
  host.showsCall = true;
  control.OnRingState(0);
  EXPECT_EQ(HandsetSignal(), kHandsetRinging);
  // Moves past the 50 ms bounce limit; without it the lift would be ignored.
  g_now += 100;
  control.OnHandsetHook(0);
  EXPECT_EQ(host.did, std::vector<std::string>{"answer"});
  EXPECT_EQ(HandsetSignal(), -1);
  // The peer hangs up while off hook: busy tone; on hook ends the call and the tone.
  control.OnRingState(-1);
  EXPECT_EQ(HandsetSignal(), kHandsetBusyTone);
  g_now += 100;
  control.OnHandsetHook(1);
  EXPECT_EQ(host.did.back(), "end");
  host.showsCall = false;
  control.OnRingState(-1);
  EXPECT_EQ(HandsetSignal(), -1);
  // Keys are ignored on hook.
  control.OnHandsetKey('7');
  EXPECT_EQ(host.number, "555");
  // Lifted with nothing to answer: dial tone and an empty number; keys type, '#' dials.
  g_now += 100;
  control.OnHandsetHook(0);
  EXPECT_EQ(HandsetSignal(), kHandsetDialTone);
  EXPECT_EQ(host.number, "");
  for (char c : std::string("123#")) control.OnHandsetKey(c);
  // '#' starts the dialling and is not typed into the number.
  EXPECT_EQ(host.number, "123");
  EXPECT_EQ(host.did.back(), "dial 123");
  EXPECT_EQ(HandsetSignal(), -1) << "the first key stops the dial tone";
}

TEST_F(HandsetTest, HookChangesCloserThan50msAreBounce) {
  Open();
  Host host;
  HandsetControl control(host);
  control.OnHandsetHook(1);
  host.did.clear();
  g_now += 100;
  control.OnHandsetHook(0);  // lifted: dial tone
  EXPECT_TRUE(control.OffHook());
  g_now += 49;
  control.OnHandsetHook(1);  // bounce
  EXPECT_TRUE(control.OffHook());
  g_now += 30;
  control.OnHandsetHook(0);  // the same state renews the time...
  g_now += 30;
  control.OnHandsetHook(1);  // ...so 30 ms after that renewal this is still bounce
  EXPECT_TRUE(control.OffHook());
  // Counted from the lift, the calls come at 0, 49, 79, 109 and 159 ms. This last one is 80 ms
  // after the renewal at 79, so it is accepted.
  g_now += 50;
  control.OnHandsetHook(1);
  EXPECT_FALSE(control.OffHook());
  // A single entry shows that the refused changes never reached the host. The end is requested
  // even though showsCall is false.
  EXPECT_EQ(host.did, std::vector<std::string>{"end"});
}

}  // namespace
}  // namespace zolu
