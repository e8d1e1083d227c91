// Media of a call: the RTP socket and starting capture and playout.
#pragma once

#include "engine/call_session.h"

namespace zolu {

// Binds the call's RTP socket from the RTP port setting upward; returns the port.
int OpenRtpSocket(CallSession* session);
// Closes the call's RTP socket if it is open; true when it was. The socket word is
// taken atomically, so the playout thread, which also closes it, cannot close the
// same descriptor twice.
bool CloseRtpSocket(CallSession* session);
// 0, or -1 when the engine is not running or is shutting down.
int StartMedia(CallSession* session);

}  // namespace zolu
