// The telephone event of the key being pressed during a call: set by the
// window thread, sent and cleared by the capture thread, and sounded locally
// by the tone thread.
#pragma once

namespace zolu {

// -1 when no key is being sent, else 0-9, 10 '*', 11 '#'. A plain word shared
// without a lock; use std::atomic_ref.
extern int currentDtmfEvent;

// A new key replaces the event of one still being sent.
void SendDtmf(int event);

}  // namespace zolu
