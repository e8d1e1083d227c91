// Shared by the capture and receive tests: call slots wired to loopback
// sockets, and the packets a test socket received, parsed.
#pragma once
#include <arpa/inet.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/phone_engine.h"
#include "platform/net/udp.h"

namespace zolu::test {

inline uint32_t Loopback(int last = 1) { return htonl(0x7F000000u | static_cast<uint32_t>(last)); }

struct WirePacket {
  int length;
  bool marker;
  int payloadType;
  uint16_t sequence;
  uint32_t timestamp;
  uint32_t ssrc;
  std::vector<uint8_t> payload;
};

// Everything waiting on sock (a datagram of length 0 is a keep-alive).
inline std::vector<WirePacket> Drain(int sock, int waitMs = 20) {
  std::vector<WirePacket> out;
  uint8_t buffer[2048];
  for (;;) {
    int n = UdpReceiveFrom(sock, buffer, sizeof buffer, nullptr, nullptr, waitMs);
    if (n < 0) break;
    WirePacket p{};
    p.length = n;
    if (n >= 12) {
      p.marker = (buffer[1] & 0x80) != 0;
      p.payloadType = buffer[1] & 0x7F;
      p.sequence = static_cast<uint16_t>(buffer[2] << 8 | buffer[3]);
      p.timestamp = static_cast<uint32_t>(buffer[4]) << 24 | buffer[5] << 16 | buffer[6] << 8 | buffer[7];
      p.ssrc = static_cast<uint32_t>(buffer[8]) << 24 | buffer[9] << 16 | buffer[10] << 8 | buffer[11];
      p.payload.assign(buffer + 12, buffer + n);
    }
    out.push_back(p);
    waitMs = 0;
  }
  return out;
}

// Slots and engine fields start cleared for every test; each call slot sends
// from its own loopback socket to a receiving test socket.
class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    saved_ = Fields{engine.running, engine.shuttingDown, engine.mediaSessions, engine.netFlags, engine.localIp,
                    engine.sipSocket};
    engine.running = 1;
    engine.shuttingDown = 0;
    engine.mediaSessions = 0;
    engine.netFlags = kNetReceiveStarted;
    engine.localIp = htonl(0x0A000001u);  // 10.0.0.1: loopback sources count as foreign
  }
  void TearDown() override {
    for (int s : sockets_) UdpClose(s);
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    engine.running = saved_.running;
    engine.shuttingDown = saved_.shuttingDown;
    engine.mediaSessions = saved_.mediaSessions;
    engine.netFlags = saved_.netFlags;
    engine.localIp = saved_.localIp;
    engine.sipSocket = saved_.sipSocket;
  }

  int Socket(uint32_t ip = Loopback()) {
    int s = UdpOpen(ip, 0);
    EXPECT_GT(s, 0);
    sockets_.push_back(s);
    return s;
  }

  // A call slot sending payload `payload` to receiver; returns the receiving socket.
  int WireCall(int slot, int payload, uint16_t firstSequence = 1000, uint32_t ssrc = 0x11223344u) {
    CallSession& s = sessions[slot];
    s.inUse = 1;
    s.kind = kSessionCall;
    s.mediaActive = 1;
    s.rtpSocket = Socket();
    s.rtpPort = UdpLocalPort(s.rtpSocket);
    s.rtpHeader = 0x80u << 24 | static_cast<uint32_t>(payload) << 16 | firstSequence;
    s.ssrc = ssrc;
    s.rtpHeaderLength = 12;
    int receiver = Socket();
    s.peerRtpIp = s.peerMediaIp = Loopback();
    s.peerRtpPort = s.peerMediaPort = UdpLocalPort(receiver);
    ++engine.mediaSessions;
    return receiver;
  }

 private:
  // The engine fields the tests change (the rest, such as the shared
  // encoder, stays as it is).
  struct Fields {
    int running, shuttingDown, mediaSessions;
    uint32_t netFlags, localIp;
    int sipSocket;
  } saved_{};
  std::vector<int> sockets_;
};

}  // namespace zolu::test
