// A loopback relay for transfer tests and benchmarks: forwards datagrams between
// a sender-facing and a receiver-facing socket, dropping a share of them in each
// direction (fixed seed, so runs repeat).
#pragma once
#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

#include "platform/net/udp.h"

namespace zolu {

class UdpRelay {
 public:
  UdpRelay(uint16_t senderPort, uint16_t receiverPort, int dropPercent)
      : senderPort_(senderPort), receiverPort_(receiverPort), drop_(dropPercent) {
    toSender_ = UdpOpen(htonl(INADDR_LOOPBACK), 0);
    toReceiver_ = UdpOpen(htonl(INADDR_LOOPBACK), 0);
    UdpSetBufferSize(toSender_, 1 << 20);
    UdpSetBufferSize(toReceiver_, 1 << 20);
    // One thread per direction, so the relay is not the slower end.
    forward_ = std::thread([this] { Run(0, toSender_, toReceiver_, receiverPort_, 12345); });
    backward_ = std::thread([this] { Run(1, toReceiver_, toSender_, senderPort_, 54321); });
  }
  ~UdpRelay() {
    stop_ = true;
    forward_.join();
    backward_.join();
    UdpClose(toSender_);
    UdpClose(toReceiver_);
  }
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  // The ports each side must use as its peer.
  uint16_t SenderSidePort() const { return UdpLocalPort(toSender_); }
  uint16_t ReceiverSidePort() const { return UdpLocalPort(toReceiver_); }
  void DropEverything() { blackhole_ = true; }
  // Drops the next count datagrams (-1: all) of one direction whose first byte
  // (type x 8 + 2) is this one.
  void DropFirstByte(bool towardsReceiver, int value, int count) {
    int d = towardsReceiver ? 0 : 1;
    dropCount_[d] = count;
    dropFirstByte_[d] = value;
  }
  int dropped() const { return dropped_; }

 private:
  bool Filtered(int d, const uint8_t* b, int n) {
    if (n <= 0 || b[0] != dropFirstByte_[d] || dropCount_[d] == 0) return false;
    if (dropCount_[d] > 0) --dropCount_[d];
    return true;
  }

  void Run(int d, int from, int to, uint16_t toPort, unsigned seed) {
    std::mt19937 rng(seed);
    uint8_t buffer[9000];
    pollfd p = {from, POLLIN, 0};
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    while (!stop_) {
      if (::poll(&p, 1, 20) <= 0) continue;
      int n = UdpReceiveFrom(from, buffer, sizeof buffer, nullptr, nullptr, 0);
      if (n < 0) continue;
      if (blackhole_ || Filtered(d, buffer, n) || static_cast<int>(rng() % 100) < drop_) {
        ++dropped_;
        continue;
      }
      UdpSendTo(to, buffer, static_cast<size_t>(n), loopback, toPort);
    }
  }

  int toSender_, toReceiver_;
  uint16_t senderPort_, receiverPort_;
  int drop_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> blackhole_{false};
  std::atomic<int> dropFirstByte_[2] = {-1, -1};
  std::atomic<int> dropCount_[2] = {0, 0};
  std::atomic<int> dropped_{0};
  std::thread forward_;
  std::thread backward_;
};

}  // namespace zolu
