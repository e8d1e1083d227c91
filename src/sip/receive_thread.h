// The SIP receive thread: reads every datagram on the SIP socket, finds or
// creates its session and hands it on.
#pragma once

#include "sip/sip_message.h"

namespace zolu {

void StartReceiveThread();
// Waits for the thread after shutdown has woken it.
void JoinReceiveThread();

// Handles one datagram as the thread does (tests call it directly).
void HandleDatagram(SipMessage* message);

int MatchSession(const SipMessage* message);
int FindOrCreateSession(const SipMessage* message);

}  // namespace zolu
