// Preparing a file offer of our own (a received one reaches the user interface
// through sip/im_receive.h).
#pragma once

#include "engine/call_session.h"

namespace zolu {

// Opens the file to offer and marks the session as a file transfer (size, path).
// Returns 0, or -1 when the file cannot be opened.
int PrepareFileOffer(CallSession* session, const char* path);

}  // namespace zolu
