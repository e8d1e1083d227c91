// The media port of a session: a UDP socket bound from the RTP port setting
// upward in steps of 2, shared by calls and file transfers.
#pragma once
#include <cstdint>

namespace zolu {

// Binds a new UDP socket to the first free port of appConfig.rtpport, +2, +4 ...
// (61 tries). Returns the descriptor and stores the port, or -1 (nothing left open).
int OpenMediaSocket(uint16_t* port);

}  // namespace zolu
