// A datagram longer than the buffer it is read into is reported and dropped as
// a whole; the next one arrives unchanged.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/net/udp.h"

namespace zolu {
namespace {

TEST(UdpWhole, LongerThanTheBufferIsDropped) {
  int rx = UdpOpen(htonl(INADDR_LOOPBACK), 0);
  int tx = UdpOpen(htonl(INADDR_LOOPBACK), 0);
  ASSERT_GE(rx, 0);
  ASSERT_GE(tx, 0);
  uint16_t port = UdpLocalPort(rx);
  char buffer[100];
  const struct {
    size_t length;
    int expected;
  } cases[] = {{101, -3}, {100, 100}, {5000, -3}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string sent(c.length, 'x');
    sent[0] = static_cast<char>('a' + c.length % 26);
    ASSERT_EQ(UdpSendTo(tx, sent.data(), sent.size(), htonl(INADDR_LOOPBACK), port), static_cast<int>(sent.size()));
    int n = UdpReceiveWhole(rx, buffer, sizeof buffer, nullptr, nullptr, 1000);
    EXPECT_EQ(n, c.expected);
    if (n > 0) {
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), sent);
    }
  }
  UdpClose(rx);
  UdpClose(tx);
}

}  // namespace
}  // namespace zolu
