// Thin wrapper over POSIX UDP sockets. Addresses are IPv4 in network byte order,
// ports in host order, results follow the engine's convention (>= 0 ok, < 0 failure).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zolu {

constexpr int kNoSocket = -1;

// A UDP socket, not bound. Returns the descriptor or -1.
int UdpCreate();
// Binds to ip:port (ip 0 = any). Returns 0 or -1.
int UdpBind(int sock, uint32_t ip, uint16_t port);
// Create and bind in one step; returns the descriptor or -1 (nothing left open).
int UdpOpen(uint32_t ip, uint16_t port);
int UdpSetTtl(int sock, int ttl);
int UdpSetTos(int sock, int tos);
// Bytes sent or -1.
int UdpSendTo(int sock, const void* data, size_t length, uint32_t ip, uint16_t port);
// Waits for one datagram. timeoutMs < 0 blocks. Returns its length, 0 for an empty
// datagram, -2 on time-out, -1 on error. Source address optional.
int UdpReceiveFrom(int sock, void* buffer, size_t capacity, uint32_t* ip, uint16_t* port, int timeoutMs);
// As UdpReceiveFrom, but a datagram longer than capacity is consumed and reported
// as -3 instead of being returned cut at capacity.
int UdpReceiveWhole(int sock, void* buffer, size_t capacity, uint32_t* ip, uint16_t* port, int timeoutMs);
// The port a socket is bound to (host order), 0 when unknown.
uint16_t UdpLocalPort(int sock);
// shutdown() both ways, then close.
void UdpClose(int sock);
// shutdown() both ways without closing: blocked receivers on every descriptor of
// the socket wake, later sends fail.
void UdpShutdown(int sock);
// A second descriptor for the same socket (closing one leaves the other usable); -1 on failure.
int UdpDuplicate(int sock);
// Bounds a blocking receive (timeoutMs < 0 waits; UdpReceiveFrom then reports -2 on
// time-out). 0 or -1.
int UdpSetReceiveTimeout(int sock, int timeoutMs);
// Asks for socket buffers of the given size (the system may grant less). 0 or -1.
int UdpSetBufferSize(int sock, int bytes);

}  // namespace zolu
