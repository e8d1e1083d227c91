// The engine's 250 ms heartbeat: clocks, network start, registration refresh,
// keep-alives, retransmissions, ring time-outs and slot release.
#pragma once
#include <cstdint>

namespace zolu {

void StartSupervision();
// True while the thread has not finished (shutdown polls it).
bool SupervisionAlive();
void JoinSupervision();
// Cuts the thread's current sleep short (after `running` is cleared, it ends).
void WakeSupervision();

// One tick's work after the sleep (tests drive it with a replaced clock).
// Returns the sleep before the next tick in ms.
int SupervisionTick();
// The first steps of the thread: the seconds clock and the first network start.
void SupervisionBegin();

// Empty datagram from the SIP socket; skipped for the registrar when this pass
// already sent it one.
void SendKeepAlive(int socket, uint32_t ip, uint16_t port);

}  // namespace zolu
