// Telling a chat window that one of its messages was not delivered.
#pragma once

#include "engine/call_session.h"

namespace zolu {

// reason may be null (the exchange ended without one); it is cut to 50 characters.
void PostDeliveryFailure(CallSession* session, const char* reason, int length);

}  // namespace zolu
