// Any answers to the NAT test, from the server, from the other address it
// announced, from another port and from a stranger, between polling steps of
// the driver: only an answer with the outstanding transaction ID from where
// the request went changes anything, the flags stay NAT flags and the public
// address stays a dotted quad.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/phone_engine.h"
#include "messaging/stun.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "storage/app_config.h"

namespace {

using namespace zolu;

uint32_t g_now = 100000;
uint32_t FakeTick() { return g_now; }
void FakeSleep(uint32_t ms) { g_now += ms; }

uint32_t Loopback(int last) { return htonl(0x7F000000u | static_cast<uint32_t>(last)); }

int g_server = -1;

void Drain() {
  uint8_t b[128];
  while (UdpReceiveFrom(g_server, b, sizeof b, nullptr, nullptr, 0) >= 0) {
  }
}

bool DottedQuad(const char* text) {
  unsigned a, b, c, d;
  char end;
  return std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) == 4 && a < 256 && b < 256 && c < 256 && d < 256;
}

bool SameRecord(const StunTest& x, const StunTest& y) {
  return x.done == y.done && x.phase == y.phase && x.firstIp == y.firstIp && x.firstPort == y.firstPort &&
         x.secondIp == y.secondIp && x.changedIp == y.changedIp && x.changedPort == y.changedPort;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    SetTickSource(FakeTick);
    SetStunSleep(FakeSleep);
    engine.sipSocket = UdpOpen(Loopback(1), 0);
    g_server = UdpOpen(Loopback(1), 0);
    if (engine.sipSocket < 0 || g_server < 0) std::abort();
    return true;
  }();
  (void)ready;
  const uint16_t serverPort = UdpLocalPort(g_server);
  engine.localIp = htonl(0xC0A8010Au);  // 192.168.1.10
  engine.netFlags = kNetBehindNat;
  engine.publicPort = 0;
  std::strcpy(appConfig.natip, "198.51.100.1");
  BeginStunTest(Loopback(1), serverPort);

  while (size >= 2) {
    const uint8_t op = data[0];
    size_t n = data[1] % 100;
    data += 2;
    size -= 2;
    if (n > size) n = size;
    Drain();
    if ((op & 7) == 0) {
      StunDriverStep();
    } else {
      const StunTest before = LastStunTest();
      const uint32_t flagsBefore = engine.netFlags;
      char natipBefore[sizeof appConfig.natip];
      std::memcpy(natipBefore, appConfig.natip, sizeof natipBefore);

      uint8_t d[128] = {0x01, 0x01};
      size_t length = 20 + n;
      d[2] = static_cast<uint8_t>(n >> 8);
      d[3] = static_cast<uint8_t>(n);
      if (op & 8) std::memcpy(d + 4, before.request + 4, 16);
      else if (n >= 16) std::memcpy(d + 4, data, 16);
      std::memcpy(d + 20, data, n);
      if (op & 0x40) std::memcpy(d, data, n < 20 ? n : 20);  // a header of the input's own
      // Where it comes from: where the request went, the announced other address,
      // another port of the server's address, a stranger.
      uint32_t ip = before.destinationIp;
      uint16_t port = before.destinationPort;
      switch ((op >> 4) & 3) {
        case 1:
          ip = before.changedIp;
          port = before.changedPort;
          break;
        case 2:
          port = static_cast<uint16_t>(port + 1);
          break;
        case 3:
          ip = Loopback(99);
          break;
        default:
          break;
      }
      HandleStunDatagram(d, static_cast<int>(length), ip, port);
      const bool fromExpected = (before.phase & kStunTestTwo)
                                    ? before.changedIp != 0 && ip == before.changedIp && port == before.changedPort
                                    : ip == before.destinationIp && port == before.destinationPort;
      const bool outstandingId =
          !std::memcmp(d + 4, before.request + 4, 4) && !std::memcmp(d + 12, before.request + 12, 8);
      if (!(fromExpected && outstandingId)) {
        // Nothing but the "a datagram was seen" flag may move.
        if ((engine.netFlags | kNetNoStunAnswer) != (flagsBefore | kNetNoStunAnswer)) std::abort();
        if (std::strcmp(natipBefore, appConfig.natip) != 0) std::abort();
        if (!SameRecord(before, LastStunTest())) std::abort();
      }
    }
    if (engine.netFlags & ~0x3Fu) std::abort();
    if (!DottedQuad(appConfig.natip)) std::abort();
    data += n;
    size -= n;
  }
  EndStunTest();
  Drain();
  return 0;
}
