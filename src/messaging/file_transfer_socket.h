// Datagram I/O of a transfer: the socket, sending headers and replies, and the
// peer check that decides which datagrams a side takes.
#pragma once
#include <cstdint>

#include "engine/call_session.h"
#include "messaging/file_transfer_packet.h"

namespace zolu {

// Uses the session's open media socket or binds one by the RTP port search, and
// gives the transfer threads their own descriptor of it. 0 or -1.
int OpenTransferSocket(CallSession* s);

// The current peer address P (network-order address, host-order port).
void TransferPeer(const CallSession* s, uint32_t* ip, uint16_t* port);

// Sends a header (and payload for Data and Resend) to ip:port. Bytes sent or -1.
int SendTransferPacket(CallSession* s, const TransferHeader& h, const void* payload, uint32_t ip, uint16_t port);
// Sends back the received 20-byte header with its type replaced; the sending side
// also puts its own identifier in. Bytes sent or -1.
int SendTransferReply(CallSession* s, const uint8_t* received, int type, bool ownId, uint32_t ip, uint16_t port);

// Peer check and learning for a datagram from ip:port. Returns 0 when it is
// taken (possibly after learning the peer), -1 when it must be dropped. The
// receiving side learns only from the address its offer's SDP named or the
// INVITE came from.
int CheckTransferPeer(CallSession* s, const TransferHeader& h, uint32_t ip, uint16_t port, bool receivingSide);

// Waits (at most about 100 ms) for one datagram that passes the acceptance rules
// and the peer check. Returns its length, or -1 when none came (time-out,
// dropped datagram, receive error); callers check whether to go on and call again.
int ReceiveTransferPacket(CallSession* s, uint8_t* buffer, int capacity, bool receivingSide, TransferHeader* h,
                          uint32_t* ip, uint16_t* port);

}  // namespace zolu
