// The NAT test against a scripted STUN server of our own on 127.0.0.1 and
// 127.0.0.2, with a clock that the driver's sleeps advance.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/phone_engine.h"
#include "messaging/stun.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "storage/app_config.h"

namespace zolu {

// The configuration store owns the settings record; this stands in while the
// test is linked without it (a strong definition there takes precedence).
[[gnu::weak]] AppConfig appConfig;

namespace {

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  uint8_t bytes[4] = {a, b, c, d};
  uint32_t ip;
  std::memcpy(&ip, bytes, 4);
  return ip;
}

const uint32_t kLoopback = Ip(127, 0, 0, 1);
const uint32_t kAlternate = Ip(127, 0, 0, 2);
const uint32_t kPrivate = Ip(192, 168, 1, 10);
const uint32_t kPublic = Ip(203, 0, 113, 5);
const uint32_t kOtherPublic = Ip(203, 0, 113, 6);
const char kOldNatip[] = "198.51.100.1";

std::atomic<uint32_t> g_now{100000};
uint32_t FakeTick() { return g_now.load(); }
// Time passes for the driver at once; the short real pause lets the responder
// and the phone's receiver do their part in between.
void FakeSleep(uint32_t ms) {
  g_now.fetch_add(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms / 3));
}

enum IdChange { kSameId, kWrongWordZero, kWrongTail, kOtherWordOne, kEarlierRequest };

// How the server answers one kind of request.
struct Answer {
  bool send = false;
  uint32_t mappedIp = 0;  // 0: the requester's own address
  uint16_t mappedPort = 0;
  bool changed = true;  // carry CHANGED-ADDRESS (the alternate socket)
  int size = 0;         // pad the datagram to this size
  IdChange id = kSameId;
  bool fromRequestedAddress = false;  // answer test II from the address it went to
  bool fromOtherPort = false;         // answer from the right address but another port
  int onlyFrom = 0;                   // answer only the n-th such request and later ones
};

struct Script {
  Answer testOne, testTwo, testOnePrime;
};

Answer Mapped(uint32_t ip = 0, uint16_t port = 0) {
  Answer a;
  a.send = true;
  a.mappedIp = ip;
  a.mappedPort = port;
  return a;
}

Answer With(Answer a, void (*change)(Answer&)) {
  change(a);
  return a;
}

void PutU16(std::vector<uint8_t>& d, uint32_t v) {
  d.push_back(static_cast<uint8_t>(v >> 8));
  d.push_back(static_cast<uint8_t>(v));
}

void PutAddress(std::vector<uint8_t>& d, uint16_t type, uint32_t ip, uint16_t port) {
  PutU16(d, type);
  PutU16(d, 8);
  d.push_back(0);
  d.push_back(1);
  PutU16(d, port);
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);
  d.insert(d.end(), b, b + 4);
}

// A STUN server with a primary address (127.0.0.1) and an alternate one
// (127.0.0.2), each bound explicitly, answering as the script says. It logs the
// kind of each request it reads: "I" (test I), "II" (change IP and port), "P"
// (test I' at the alternate address), and keeps their transaction IDs.
class ScriptedServer {
 public:
  explicit ScriptedServer(const Script& script) : script_(script) {
    primary_ = UdpOpen(kLoopback, 0);
    alternate_ = UdpOpen(kAlternate, 0);
    primaryOther_ = UdpOpen(kLoopback, 0);
    alternateOther_ = UdpOpen(kAlternate, 0);
    primaryPort_ = UdpLocalPort(primary_);
    alternatePort_ = UdpLocalPort(alternate_);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptedServer() {
    Stop();
    UdpClose(primary_);
    UdpClose(alternate_);
    UdpClose(primaryOther_);
    UdpClose(alternateOther_);
  }
  bool ok() const { return primary_ >= 0 && alternate_ >= 0 && primaryOther_ >= 0 && alternateOther_ >= 0; }
  uint16_t port() const { return primaryPort_; }
  uint16_t alternatePort() const { return alternatePort_; }
  // Reads what is still queued, then ends; the log is complete afterwards.
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  const std::string& log() const { return log_; }
  // Whether no two requests carried the same transaction ID.
  bool idsDistinct() const {
    for (size_t i = 0; i < ids_.size(); ++i)
      for (size_t j = i + 1; j < ids_.size(); ++j)
        if (ids_[i] == ids_[j]) return false;
    return true;
  }

 private:
  void Run() {
    while (true) {
      bool stopping = stop_.load();
      pollfd p[2] = {{primary_, POLLIN, 0}, {alternate_, POLLIN, 0}};
      if (::poll(p, 2, stopping ? 0 : 10) <= 0) {
        if (stopping) return;
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if (p[i].revents & POLLIN) Serve(i == 0);
      }
    }
  }

  void Serve(bool atPrimary) {
    int sock = atPrimary ? primary_ : alternate_;
    uint8_t req[128];
    uint32_t ip;
    uint16_t port;
    int n = UdpReceiveFrom(sock, req, sizeof req, &ip, &port, 0);
    if (n < 20) return;
    std::string id(reinterpret_cast<const char*>(req + 4), 16);
    ids_.push_back(id);
    uint32_t flags = n >= 28 && req[20] == 0 && req[21] == 3 ? req[27] : 0;
    const char* kind = !atPrimary ? "P" : flags == 6 ? "II" : flags == 0 ? "I" : "?";
    if (!log_.empty()) log_ += ' ';
    log_ += kind;
    if (atPrimary && flags == 0) testOneId_ = id;
    const Answer& a = !atPrimary ? script_.testOnePrime : flags ? script_.testTwo : script_.testOne;
    int& count = !atPrimary ? countPrime_ : flags ? countTwo_ : countOne_;
    ++count;
    if (!a.send || count < a.onlyFrom) return;

    std::vector<uint8_t> d = {0x01, 0x01, 0, 0};
    d.insert(d.end(), req + 4, req + 20);
    if (a.id == kWrongWordZero) d[4] ^= 0x40;
    if (a.id == kWrongTail) d[19] ^= 0x01;
    if (a.id == kOtherWordOne) d[9] = 0x77;
    if (a.id == kEarlierRequest) std::memcpy(d.data() + 4, testOneId_.data(), 16);
    PutAddress(d, 0x0001, a.mappedIp ? a.mappedIp : ip, a.mappedPort ? a.mappedPort : port);
    if (a.changed) PutAddress(d, 0x0005, kAlternate, alternatePort_);
    if (a.size > static_cast<int>(d.size())) {
      int pad = a.size - static_cast<int>(d.size()) - 4;
      PutU16(d, 0x8022);  // SERVER-NAME, skipped by the phone
      PutU16(d, static_cast<uint32_t>(pad));
      d.resize(static_cast<size_t>(a.size), 'x');
    }
    d[2] = static_cast<uint8_t>((d.size() - 20) >> 8);
    d[3] = static_cast<uint8_t>(d.size() - 20);
    bool fromAlternate = !atPrimary || (flags == 6 && !a.fromRequestedAddress);
    int from = fromAlternate ? alternate_ : primary_;
    if (a.fromOtherPort) from = fromAlternate ? alternateOther_ : primaryOther_;
    UdpSendTo(from, d.data(), d.size(), ip, port);
  }

  Script script_;
  int primary_ = -1, alternate_ = -1, primaryOther_ = -1, alternateOther_ = -1;
  uint16_t primaryPort_ = 0, alternatePort_ = 0;
  int countOne_ = 0, countTwo_ = 0, countPrime_ = 0;
  std::string log_;
  std::vector<std::string> ids_;
  std::string testOneId_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The engine's side: a SIP socket on 127.0.0.1 and the wake-up socket.
class StunTestRun : public testing::Test {
 protected:
  void SetUp() override {
    SetTickSource(FakeTick);
    SetStunSleep(FakeSleep);
    engine.sipSocket = UdpOpen(kLoopback, 0);
    ASSERT_GE(engine.sipSocket, 0);
    engine.sipPort = UdpLocalPort(engine.sipSocket);
    engine.wakeSocket = UdpCreate();
    engine.publicPort = 0;
    std::strcpy(appConfig.natip, kOldNatip);
  }
  void TearDown() override {
    UdpClose(engine.sipSocket);
    UdpClose(engine.wakeSocket);
    engine.sipSocket = kNoSocket;
    engine.wakeSocket = kNoSocket;
    SetStunSleep(nullptr);
    SetTickSource(nullptr);
  }
  // As the engine leaves the word before the test: behind NAT for a private address.
  void Start(uint32_t localIp) {
    engine.localIp = localIp;
    engine.netFlags = IsPrivate(localIp) ? uint32_t{kNetBehindNat} : 0u;
  }
  static bool IsPrivate(uint32_t ip) { return (reinterpret_cast<const uint8_t*>(&ip))[0] == 192; }
  // Whether a datagram is still waiting on the SIP socket.
  static bool Pending() {
    uint8_t b[128];
    return UdpReceiveFrom(engine.sipSocket, b, sizeof b, nullptr, nullptr, 0) >= 0;
  }
};

struct Outcome {
  const char* name;
  uint32_t localIp;
  Script script;
  uint32_t flags;
  const char* natip;
  const char* log;  // requests the server read, in order
};

std::string Repeat(const char* item, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += (i ? " " : "") + std::string(item);
  return s;
}

TEST_F(StunTestRun, OutcomesOfTheThreeTests) {
  const Answer none;
  const Answer natOne = Mapped(kPublic, 40000);
  const std::string unanswered = Repeat("I", 8);  // resent on every passed deadline for 15 steps
  const Outcome outcomes[] = {
      {"open internet", kLoopback, {Mapped(), Mapped(), none}, 0, kOldNatip, "I II"},
      {"open internet on a private address", kPrivate, {Mapped(kPrivate, 5060), Mapped(kPrivate, 5060), none}, 0,
       kOldNatip, "I II"},
      {"mapped = local, test II unanswered", kLoopback, {Mapped(), none, none}, 0x12, kOldNatip, "I II II II"},
      {"full cone", kPrivate, {natOne, natOne, none}, 0x21, "203.0.113.5", "I II"},
      {"restricted", kPrivate, {natOne, none, natOne}, 0x24, "203.0.113.5", "I II II II P"},
      {"port changes, address kept: restricted", kPrivate, {natOne, none, Mapped(kPublic, 40001)}, 0x24,
       "203.0.113.5", "I II II II P"},
      {"symmetric", kPrivate, {natOne, none, Mapped(kOtherPublic, 40002)}, 0x22, "203.0.113.5",
       "I II II II P"},
      {"test II and I' unanswered", kPrivate, {natOne, none, none}, 0x30, "203.0.113.5",
       "I II II II P P P"},
      {"test II answered from the address it went to", kPrivate,
       {natOne, With(natOne, [](Answer& a) { a.fromRequestedAddress = true; }), natOne}, 0x24, "203.0.113.5",
       "I II II II P"},
      {"test II answered with test I's transaction", kPrivate,
       {natOne, With(natOne, [](Answer& a) { a.id = kEarlierRequest; }), none}, 0x30, "203.0.113.5",
       "I II II II P P P"},
      {"no answer at all", kLoopback, {none, none, none}, 0x10, kOldNatip, unanswered.c_str()},
      {"no answer at all, private address", kPrivate, {none, none, none}, 0x30, kOldNatip, unanswered.c_str()},
      {"wrong transaction word 0", kPrivate, {With(natOne, [](Answer& a) { a.id = kWrongWordZero; }), none, none},
       0x30, kOldNatip, unanswered.c_str()},
      {"wrong fixed transaction bytes", kPrivate,
       {With(natOne, [](Answer& a) { a.id = kWrongTail; }), none, none}, 0x30, kOldNatip, unanswered.c_str()},
      {"transaction word 1 is not compared", kPrivate,
       {With(natOne, [](Answer& a) { a.id = kOtherWordOne; }), natOne, none}, 0x21, "203.0.113.5", "I II"},
      {"100-byte answer refused", kLoopback, {With(Mapped(), [](Answer& a) { a.size = 100; }), Mapped(), none},
       0x10, kOldNatip, unanswered.c_str()},
      {"99-byte answer accepted", kLoopback, {With(Mapped(), [](Answer& a) { a.size = 99; }), Mapped(), none}, 0,
       kOldNatip, "I II"},
      {"28-byte answer to test II accepted", kLoopback,
       {Mapped(), With(Mapped(), [](Answer& a) { a.changed = false; }), none}, 0, kOldNatip, "I II"},
      // Test II's answer can only be told from a forgery by the other address
      // test I's answer announced.
      {"28-byte answer to test I accepted, no changed address for test II", kLoopback,
       {With(Mapped(), [](Answer& a) { a.changed = false; }), Mapped(), none}, 0x12, kOldNatip, "I II II II"},
      {"test I answered from another port", kPrivate,
       {With(natOne, [](Answer& a) { a.fromOtherPort = true; }), none, none}, 0x30, kOldNatip, unanswered.c_str()},
      {"test II answered from the changed address, another port", kPrivate,
       {natOne, With(natOne, [](Answer& a) { a.fromOtherPort = true; }), natOne}, 0x24, "203.0.113.5",
       "I II II II P"},
      {"test I' answered from another port", kPrivate,
       {natOne, none, With(Mapped(kOtherPublic, 40002), [](Answer& a) { a.fromOtherPort = true; })}, 0x30,
       "203.0.113.5", "I II II II P P P"},
      // Without a CHANGED-ADDRESS there is no other address to send test I' to.
      {"behind NAT, no changed address", kPrivate,
       {With(natOne, [](Answer& a) { a.changed = false; }), none, natOne}, 0x30, "203.0.113.5",
       "I II II II"},
  };
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.name);
    Start(o.localIp);
    std::strcpy(appConfig.natip, kOldNatip);
    ScriptedServer server(o.script);
    ASSERT_TRUE(server.ok());
    RunStunTestAt(kLoopback, server.port());
    server.Stop();
    EXPECT_EQ(engine.netFlags, o.flags) << std::hex << engine.netFlags;
    EXPECT_STREQ(appConfig.natip, o.natip);
    EXPECT_EQ(server.log(), o.log);
    EXPECT_TRUE(server.idsDistinct());
    EXPECT_EQ(engine.publicPort, 0);
    StunTest t = LastStunTest();
    EXPECT_EQ(t.done, 1u);
    while (Pending()) {
    }
  }
}

TEST_F(StunTestRun, MappedAddressesAndTheChangedAddressAreKept) {
  Start(kPrivate);
  ScriptedServer server({Mapped(kPublic, 40000), Answer{}, Mapped(kOtherPublic, 40002)});
  ASSERT_TRUE(server.ok());
  RunStunTestAt(kLoopback, server.port());
  StunTest t = LastStunTest();
  EXPECT_EQ(t.firstIp, kPublic);
  EXPECT_EQ(t.firstPort, 40000);
  EXPECT_EQ(t.secondIp, kOtherPublic);
  EXPECT_EQ(t.secondPort, 40002);
  EXPECT_EQ(t.changedIp, kAlternate);
  EXPECT_EQ(t.changedPort, server.alternatePort());
  EXPECT_EQ(t.destinationIp, kAlternate);
}

// With no server at all, only the wake-up datagram ends the receiver's wait: it
// has read it by the time the run returns.
TEST_F(StunTestRun, WakeUpEndsTheReceiverWhenNothingAnswers) {
  Start(kLoopback);
  ScriptedServer server({});
  ASSERT_TRUE(server.ok());
  RunStunTestAt(kLoopback, server.port());
  EXPECT_EQ(engine.netFlags, kNetTestTwoUnanswered);  // 0x08 went with the wake-up
  EXPECT_FALSE(Pending());
}

// A response handled after the test gave up still tells the public mapping.
// The wake-up goes to a socket of the test's own here, so the receiver is still
// waiting when the answer to the last test I' arrives.
TEST_F(StunTestRun, LateResponseGivesThePublicPort) {
  int wakeCatcher = UdpOpen(kLoopback, 0);
  ASSERT_GE(wakeCatcher, 0);
  engine.sipPort = UdpLocalPort(wakeCatcher);
  Start(kPrivate);
  Answer late = Mapped(kPublic, 41000);
  late.onlyFrom = 3;
  ScriptedServer server({Mapped(kPublic, 40000), Answer{}, late});
  ASSERT_TRUE(server.ok());
  RunStunTestAt(kLoopback, server.port());
  server.Stop();
  EXPECT_EQ(server.log(), "I II II II P P P");
  EXPECT_EQ(engine.netFlags, kNetBehindNat | kNetTestTwoUnanswered);
  EXPECT_EQ(engine.publicPort, 41000);
  EXPECT_EQ(LastStunTest().firstPort, 41000);
  EXPECT_STREQ(appConfig.natip, "203.0.113.5");
  char wake[16];
  EXPECT_EQ(UdpReceiveFrom(wakeCatcher, wake, sizeof wake, nullptr, nullptr, 0), 4);
  EXPECT_EQ(std::memcmp(wake, "help", 4), 0);
  UdpClose(wakeCatcher);
}

// Run by tests/integration/test_stun_server.sh against Debian's stund listening
// on 127.0.0.1 and 127.0.0.2 at ZOLU_STUND_PORT and the port above it.
TEST(StunServer, LoopbackIsNotBehindNat) {
  const char* portText = std::getenv("ZOLU_STUND_PORT");
  if (!portText) GTEST_SKIP() << "ZOLU_STUND_PORT not set";
  uint16_t port = static_cast<uint16_t>(std::atoi(portText));
  engine.sipSocket = UdpOpen(0, 0);
  ASSERT_GE(engine.sipSocket, 0);
  engine.sipPort = UdpLocalPort(engine.sipSocket);
  engine.wakeSocket = UdpCreate();
  engine.localIp = kLoopback;
  engine.netFlags = 0;
  std::strcpy(appConfig.natip, kOldNatip);
  RunStunTestAt(kLoopback, port);
  StunTest t = LastStunTest();
  std::printf("netFlags=0x%02x changed=%u.%u.%u.%u:%u\n", engine.netFlags,
              reinterpret_cast<uint8_t*>(&t.changedIp)[0], reinterpret_cast<uint8_t*>(&t.changedIp)[1],
              reinterpret_cast<uint8_t*>(&t.changedIp)[2], reinterpret_cast<uint8_t*>(&t.changedIp)[3],
              t.changedPort);
  EXPECT_EQ(engine.netFlags, 0u);
  EXPECT_STREQ(appConfig.natip, kOldNatip);
  EXPECT_EQ(t.changedIp, kAlternate);
  EXPECT_EQ(t.changedPort, port + 1);
  UdpClose(engine.sipSocket);
  UdpClose(engine.wakeSocket);
  engine.sipSocket = kNoSocket;
  engine.wakeSocket = kNoSocket;
}

}  // namespace
}  // namespace zolu
