// One playout thread per call with media: receives, decodes and places the
// audio in the call's 4-second ring by RTP timestamp.
#pragma once

#include "engine/call_session.h"
#include "media/rtp_receive.h"

namespace zolu {

// Thread body. 0 after a normal end, -1 when the ring could not be created.
int PlayoutThread(CallSession* session);
// Starts PlayoutThread for the session on a thread of its own. 0 or -1.
int StartPlayoutThread(CallSession* session);

// Handles one accepted packet (or wake-up) in playout: placement, fade, loss
// count, the 2-second write and the next wake time.
void PlayPacket(CallSession* session, Playout* playout);
// The first packet of a call only starts the ring: its cursor goes the target
// distance behind the packet.
void StartRing(CallSession* session, Playout* playout);

}  // namespace zolu
