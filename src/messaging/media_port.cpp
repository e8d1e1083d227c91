/*
 * Opens one socket and retries the bind on it port by port, closing it if none works.
 */
#include "messaging/media_port.h"

#include "platform/net/udp.h"
#include "storage/app_config.h"

namespace zolu {

int OpenMediaSocket(uint16_t* port) {
  int sock = UdpCreate();
  if (sock < 0) return -1;
  for (int i = 0; i < 61; ++i) {
    int p = appConfig.rtpport + 2 * i;
    // Stops before the cast could wrap to another port.
    if (p <= 0 || p > 65535) break;
    if (UdpBind(sock, 0, static_cast<uint16_t>(p)) == 0) {
      *port = static_cast<uint16_t>(p);
      return sock;
    }
  }
  UdpClose(sock);
  return -1;
}

}  // namespace zolu
