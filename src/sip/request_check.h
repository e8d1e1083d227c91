// The answer a received datagram gets before any session sees it.
#pragma once

#include "engine/sip_message.h"

namespace zolu {

// 0: the message goes on to the sessions. A status code (400, 406, 415, 416,
// 420, 501, 505): the request is refused with it and goes no further. -1: the
// message is dropped unanswered (a broken response, or a broken request that
// cannot or must not be answered, such as an ACK).
int CheckReceived(const SipMessage& message);

}  // namespace zolu
