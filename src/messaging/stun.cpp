#include "messaging/stun.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/phone_engine.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "storage/app_config.h"

namespace zolu {
namespace {

constexpr int kReceiveBuffer = 127;
// The wake-up datagram ends the receiver's wait; the bound only keeps a lost
// wake-up from holding up the network start for good.
constexpr int kReceiveWaitMs = 3000;
constexpr uint32_t kNatTypeBits = kNetFullCone | kNetSymmetric | kNetRestricted;

StunTest g_test;
// Keeps a resend by the driver from interleaving with the receiver building the
// next request in the same buffer.
std::mutex g_lock;
std::atomic<StunSleep> g_sleep{nullptr};
// False while no request with an unpredictable identifier is outstanding.
bool g_requestSent = false;

std::atomic_ref<uint32_t> Flags() { return std::atomic_ref<uint32_t>(engine.netFlags); }
void SetFlags(uint32_t bits) { Flags().fetch_or(bits); }
void ClearFlags(uint32_t bits) { Flags().fetch_and(~bits); }

std::atomic_ref<uint32_t> Done() { return std::atomic_ref<uint32_t>(g_test.done); }
bool IsDone() { return Done().load() != 0; }
void MarkDone() { Done().store(1); }

void Sleep(uint32_t ms) {
  StunSleep s = g_sleep.load();
  if (s) {
    s(ms);
  } else {
    SleepMs(ms);
  }
}

bool DeadlinePassed(uint32_t deadline) { return static_cast<int32_t>(TickMs() - deadline) >= 0; }

// g_lock held. Every send, a resend too, gets an identifier of its own: only the
// answer to the request outstanding counts.
void SendRequest(uint32_t ip, uint16_t port) {
  uint32_t flags = (g_test.changeIp ? kStunChangeIp : 0) | (g_test.changePort ? kStunChangePort : 0);
  StunTransactionId id;
  g_test.destinationIp = ip;
  g_test.destinationPort = port;
  g_requestSent = NewStunTransactionId(&id) == 0;
  if (g_requestSent) {
    int length = BuildBindingRequest(g_test.request, sizeof g_test.request, id, flags);
    g_test.attributeLength = static_cast<uint32_t>(length - kStunHeader);
    UdpSendTo(engine.sipSocket, g_test.request, static_cast<size_t>(length), ip, port);
  }
  uint32_t deadline = TickMs() + kStunDeadlineMs;
  g_test.deadline = deadline ? deadline : 1;
}

void SetPublicAddressText(uint32_t ip) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);
  std::snprintf(appConfig.natip, sizeof appConfig.natip, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// A response to the last request that arrives after the test has ended still
// tells the public mapping SIP will use.
void HandleLateResponse(const uint8_t* data, int length) {
  int offset = kStunHeader;
  StunAddress a;
  while (NextStunAddress(data, length, &offset, &a)) {
    if (a.type != kStunMappedAddress) continue;
    g_test.firstIp = a.ip;
    g_test.firstPort = a.port;
    engine.publicPort = a.port;
  }
}

// g_lock held. Returns after the test reached a result.
void Symmetric() {
  SetFlags(kNetSymmetric);
  // The answered request settled the type, so "test II unanswered" goes too.
  ClearFlags(kNetFullCone | kNetRestricted | kNetTestTwoUnanswered);
  MarkDone();
}

// g_lock held.
void HandleResponse(const uint8_t* data, int length) {
  if (!g_requestSent || CheckTransaction(data, g_test.request) < 0) return;
  if (IsDone()) {
    HandleLateResponse(data, length);
    return;
  }
  g_test.deadline = 0;
  g_test.phase &= ~kStunAwaiting;

  int offset = kStunHeader;
  StunAddress a;
  while (NextStunAddress(data, length, &offset, &a)) {
    if (a.type == kStunMappedAddress) {
      if (a.ip == engine.localIp) {
        ClearFlags(kNatTypeBits | kNetNoStunAnswer | kNetBehindNat);
      } else {
        SetFlags(kNetBehindNat);
        if (g_test.firstIp == 0) {
          g_test.firstIp = a.ip;
          g_test.firstPort = a.port;
          SetPublicAddressText(a.ip);
        } else {
          g_test.secondIp = a.ip;
          g_test.secondPort = a.port;
          // Only the address counts: a NAT that keeps it for another
          // destination lets that peer's answers in (restricted).
          if (a.ip != g_test.firstIp) return Symmetric();
          ClearFlags(kNetSymmetric);
        }
      }
    }
    if (g_test.phase & kStunTestTwo) {
      ClearFlags(kNetNoStunAnswer | kNetTestTwoUnanswered);
      if (!(Flags().load() & kNetBehindNat)) return MarkDone();  // open Internet
    }
    if (a.type == kStunChangedAddress && g_test.changedIp == 0) {
      g_test.changedIp = a.ip;
      g_test.changedPort = a.port;
    }
  }

  if (g_test.phase & kStunTestOne) {
    g_test.phase &= ~kStunTestOne;
    g_test.changeIp = 1;
    g_test.changePort = 1;
    g_test.triesLeft = 2;
    SendRequest(g_test.serverIp, g_test.serverPort);
    g_test.phase = kStunTestTwo | kStunAwaiting;
  } else if (g_test.phase & kStunTestTwo) {
    g_test.changeIp = 0;
    g_test.changePort = 0;
    g_test.phase &= ~kStunTestTwo;
    ClearFlags(kNetSymmetric | kNetRestricted);
    SetFlags(kNetFullCone);
    MarkDone();
  } else if (g_test.phase & kStunTestOnePrime) {
    g_test.phase &= ~kStunTestOnePrime;
    ClearFlags(kNetTestTwoUnanswered);
    SetFlags(kNetRestricted);
    MarkDone();
  }
}

// g_lock held. An answer counts only from where the request went; the answer to
// the change-IP request only from the other address the server announced.
bool FromExpectedSource(uint32_t ip, uint16_t port) {
  if (g_test.phase & kStunTestTwo) return g_test.changedIp != 0 && ip == g_test.changedIp && port == g_test.changedPort;
  return ip == g_test.destinationIp && port == g_test.destinationPort;
}

void ReceiveResponses() {
  uint8_t buffer[kReceiveBuffer];
  while (!IsDone()) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int n = UdpReceiveFrom(engine.sipSocket, buffer, sizeof buffer, &ip, &port, kReceiveWaitMs);
    if (n == -2) continue;
    if (n < 0) {
      SleepMs(1);
      continue;
    }
    HandleStunDatagram(buffer, n, ip, port);
  }
}

// g_lock held: the request went out for the last time unanswered.
void GiveUp() {
  g_test.changeIp = 0;
  g_test.changePort = 0;
  if (g_test.phase & kStunTestOnePrime) {
    MarkDone();
    ClearFlags(kNetSymmetric);
    SetFlags(kNetTestTwoUnanswered);
  } else if (g_test.phase & kStunTestOne) {
    MarkDone();
    SetFlags(kNetNoStunAnswer);
  } else if (g_test.phase & kStunTestTwo) {
    g_test.phase &= ~kStunTestTwo;
    ClearFlags(kNetFullCone);
    if (!(Flags().load() & kNetBehindNat)) {
      MarkDone();
      Flags().store(kNetSymmetric | kNetTestTwoUnanswered);
    } else if (g_test.changedIp == 0) {
      // Test I named no other address to ask; test I' could not be answered.
      MarkDone();
      ClearFlags(kNetSymmetric);
      SetFlags(kNetTestTwoUnanswered);
    } else {
      g_test.triesLeft = 2;
      SendRequest(g_test.changedIp, g_test.changedPort);
      g_test.phase = kStunTestOnePrime | kStunAwaiting;
    }
  }
}

void DriveTest() {
  for (int step = 0; step < kStunSteps; ++step)
    if (!StunDriverStep()) return;
}

}  // namespace

void HandleStunDatagram(const uint8_t* data, int length, uint32_t ip, uint16_t port) {
  ClearFlags(kNetNoStunAnswer);
  if (CheckBindingResponse(data, length) < 0) return;
  std::lock_guard<std::mutex> hold(g_lock);
  if (!FromExpectedSource(ip, port)) return;
  HandleResponse(data, length);
}

bool StunDriverStep() {
  if (IsDone()) return false;
  uint32_t phase;
  bool awaiting;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    phase = g_test.phase;
    awaiting = (phase & kStunAwaiting) && g_test.deadline != 0;
  }
  if (!awaiting) {
    Sleep(100);
    return true;
  }
  Sleep(300);
  if (IsDone()) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  if (IsDone() || g_test.phase != phase || g_test.deadline == 0 || !DeadlinePassed(g_test.deadline)) return true;
  SendRequest(g_test.destinationIp, g_test.destinationPort);
  // Test I starts with no tries counted, so it is resent until the steps run out.
  if (--g_test.triesLeft == 0) GiveUp();
  return !IsDone();
}

void BeginStunTest(uint32_t serverIp, uint16_t port) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_test = StunTest{};
    g_requestSent = false;
    g_test.serverIp = serverIp;
    g_test.serverPort = port;
  }
  SetFlags(kNetNoStunAnswer | kNetTestTwoUnanswered);
  std::lock_guard<std::mutex> hold(g_lock);
  g_test.phase = kStunTestOne | kStunAwaiting;
  SendRequest(serverIp, port);
}

void EndStunTest() { MarkDone(); }

void RunStunTest(uint32_t serverIp) { RunStunTestAt(serverIp, kStunPort); }

void RunStunTestAt(uint32_t serverIp, uint16_t port) {
  if (engine.sipSocket < 0) return;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_test = StunTest{};
    g_requestSent = false;
  }
  std::thread receiver(ReceiveResponses);
  BeginStunTest(serverIp, port);
  DriveTest();
  MarkDone();
  if (engine.wakeSocket >= 0) {
    static const char kWake[] = "help";
    UdpSendTo(engine.wakeSocket, kWake, 4, htonl(INADDR_LOOPBACK), engine.sipPort);
  }
  // The SIP receive thread takes the socket over next; the reader must be gone.
  receiver.join();
}

StunTest LastStunTest() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_test;
}

void SetStunSleep(StunSleep sleep) { g_sleep.store(sleep); }

}  // namespace zolu
