// The SIP receive thread: reads every datagram on the SIP socket, finds or
// creates its session and hands it on.
#pragma once
#include <cstdint>

#include "engine/sip_message.h"

namespace zolu {

void StartReceiveThread();
// Waits for the thread after shutdown has woken it.
void JoinReceiveThread();
// The thread blocks in its read without a time-out; a short datagram from the
// wake socket to the SIP port it reads from gets it to look at the engine again.
void WakeReceiveThread(uint16_t sipPort);

// Handles one datagram as the thread does (tests call it directly).
void HandleDatagram(SipMessage* message);

int MatchSession(const SipMessage* message);
int FindOrCreateSession(const SipMessage* message);

}  // namespace zolu
