// The telephone event of the key being pressed during a call: set by the
// window (or console) thread, sent and cleared by the capture thread, and
// sounded locally by the tone thread.
#pragma once

namespace zolu {

// -1 when no key is being sent, else 0-9, 10 '*', 11 '#'. A plain word shared
// without a lock; use std::atomic_ref.
extern int currentDtmfEvent;

// A key pressed while another is being sent waits for it: receivers tell
// events apart by their timestamps, so each key is an event of its own, one
// after the other (at most kPendingDtmf keys wait; more are dropped).
constexpr int kPendingDtmf = 32;
void SendDtmf(int event);
// The capture thread's side: the next waiting key becomes the current event
// (returned), or -1 when none waits.
int TakePendingDtmf();
// Forgets every waiting key.
void ClearPendingDtmf();

}  // namespace zolu
