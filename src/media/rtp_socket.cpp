// The call's RTP socket: bound from the RTP port setting upward in steps of 2.
#include <time.h>

#include <atomic>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/media_start.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "storage/app_config.h"

namespace zolu {

namespace {
// Stands in for the high-resolution counter's low word.
uint32_t CounterLow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec * 1000000007u);
}
}  // namespace

bool CloseRtpSocket(CallSession* s) {
  int sock = std::atomic_ref<int>(s->rtpSocket).exchange(0);
  if (sock <= 0) return false;
  UdpClose(sock);
  return true;
}

int OpenRtpSocket(CallSession* s) {
  if (appConfig.rtpport == engine.sipPort) s->rtpOnSipPort = 1;
  int sock = UdpCreate();
  int port = -1;
  if (sock >= 0) {
    for (int i = 0; i < 61; ++i) {
      int p = appConfig.rtpport + 2 * i;
      if (p <= 0 || p > 65535) break;
      if (UdpBind(sock, 0, static_cast<uint16_t>(p)) == 0) {
        port = p;
        break;
      }
    }
  }
  if (port < 0) {
    if (sock >= 0) UdpClose(sock);
    Ui().FatalMessage("Bind failed for rtp receiver ", nullptr, 0);
    return -1;  // only reached when the front end does not end the process
  }
  UdpSetTtl(sock, 128);
  UdpSetTos(sock, 0x38);
  s->rtpSocket = sock;
  s->rtpPort = static_cast<uint16_t>(port);
  uint32_t counter = CounterLow();
  uint32_t seconds = TickMs() / 1000;
  uint32_t seq = (counter + 170u * seconds) % 65536u;
  // First byte 0x80; the marker/payload byte is kept so an earlier payload choice survives.
  s->rtpHeader = (0x80u << 24) | (s->rtpHeader & 0x00FF0000u) | seq;
  s->ssrc = ((seconds * 181u) ^ counter) + counter;
  s->rtpHeaderLength = 12;
  return port;
}

}  // namespace zolu
