/*
 * Wraps the socket calls for IPv4 datagrams and folds their errors into small negative results.
 * Sending and receiving restart when a signal interrupts them, so callers don't see EINTR. Both
 * receive functions go through one helper and differ only in the flag that reveals a datagram's
 * full length.
 */
#include "platform/net/udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zolu {

// Only the port is swapped here; ip is already in network order and is copied as it stands.
static sockaddr_in MakeAddr(uint32_t ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = ip;
  a.sin_port = htons(port);
  return a;
}

int UdpCreate() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return s < 0 ? -1 : s;
}

int UdpBind(int sock, uint32_t ip, uint16_t port) {
  sockaddr_in a = MakeAddr(ip, port);
  return ::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int UdpOpen(uint32_t ip, uint16_t port) {
  int s = UdpCreate();
  if (s < 0) return -1;
  if (UdpBind(s, ip, port) < 0) {
    ::close(s);
    return -1;
  }
  return s;
}

int UdpSetTtl(int sock, int ttl) {
  return ::setsockopt(sock, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 ? 0 : -1;
}

int UdpSetTos(int sock, int tos) {
  return ::setsockopt(sock, IPPROTO_IP, IP_TOS, &tos, sizeof tos) == 0 ? 0 : -1;
}

int UdpSendTo(int sock, const void* data, size_t length, uint32_t ip, uint16_t port) {
  sockaddr_in a = MakeAddr(ip, port);
  ssize_t n;
  do {
    n = ::sendto(sock, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int>(n);
}

namespace {

// A timeoutMs of 0 or more polls first, 0 being a plain check without waiting; a negative one goes
// straight to recvfrom. On success or -3 the source address is filled in; on -1 and -2 it is left
// alone.
int Receive(int sock, void* buffer, size_t capacity, uint32_t* ip, uint16_t* port, int timeoutMs, int flags) {
  if (timeoutMs >= 0) {
    pollfd p{sock, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return -2;
    if (r < 0) return -1;
  }
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ssize_t n;
  do {
    n = ::recvfrom(sock, buffer, capacity, flags, reinterpret_cast<sockaddr*>(&a), &len);
  } while (n < 0 && errno == EINTR);
  // Reached with a negative timeoutMs when the limit from UdpSetReceiveTimeout runs out, so both
  // kinds of time-out give -2.
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? -2 : -1;
  if (ip) *ip = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  // With MSG_TRUNC the kernel reports the datagram's real length.
  if (static_cast<size_t>(n) > capacity) return -3;
  return static_cast<int>(n);
}

}  // namespace

int UdpReceiveFrom(int sock, void* buffer, size_t capacity, uint32_t* ip, uint16_t* port, int timeoutMs) {
  return Receive(sock, buffer, capacity, ip, port, timeoutMs, 0);
}

int UdpReceiveWhole(int sock, void* buffer, size_t capacity, uint32_t* ip, uint16_t* port, int timeoutMs) {
  return Receive(sock, buffer, capacity, ip, port, timeoutMs, MSG_TRUNC);
}

uint16_t UdpLocalPort(int sock) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

void UdpClose(int sock) {
  // Accepts kNoSocket, so an owner can close without checking whether it ever opened a socket.
  if (sock < 0) return;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

void UdpShutdown(int sock) {
  if (sock >= 0) ::shutdown(sock, SHUT_RDWR);
}

int UdpDuplicate(int sock) {
  // Takes the lowest free descriptor and sets close-on-exec in the same step, as UdpCreate does,
  // so a child program doesn't inherit it.
  int d = ::fcntl(sock, F_DUPFD_CLOEXEC, 0);
  return d < 0 ? -1 : d;
}

int UdpSetReceiveTimeout(int sock, int timeoutMs) {
  timeval tv{};
  // 2500 ms becomes 2 s and 500000 µs. Zero or less leaves tv all zero, which the kernel takes as
  // no limit.
  if (timeoutMs > 0) {
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
  }
  return ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? 0 : -1;
}

int UdpSetBufferSize(int sock, int bytes) {
  int a = ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  // Tried even if the receive size was refused, so one buffer may have changed when the result is
  // -1.
  int b = ::setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  return a == 0 && b == 0 ? 0 : -1;
}

}  // namespace zolu
