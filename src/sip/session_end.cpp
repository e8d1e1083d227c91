// Ending a session and giving up a failed transaction.
#include <atomic>
#include <cstring>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/media_start.h"
#include "media/tone_request.h"
#include "messaging/delivery_failure.h"
#include "messaging/file_transfer.h"
#include "sip/call_control.h"
#include "sip/registration.h"

namespace zolu {

namespace {

bool IsEnding(const CallSession* s) { return s->endTime != 0; }

bool MediaThreadRuns(CallSession* s) { return std::atomic_ref<int>(s->mediaRunning).load() != 0; }

}  // namespace

// Returns 1 while the slot has to stay, with endTime set 500 ms ahead, and 0 once it is freed or
// when s is null. A session that returned 1 needs a further call to get past that wait.
int EndSession(int mode, CallSession* s) {
  if (!s) return 0;
  if (!engine.toneStopTime && !ToneAlertPlaying()) RequestTone(kToneStop);

  // A set endTime marks a later pass, so the loss is reported once only. FailTransaction has
  // already reported its reason when it passes kEndAfterFailure.
  if (mode != kEndAfterFailure && !IsEnding(s)) {
    if (s->state == kRegister && s->txState == kTxAwaitResponse) RegistrationLost(s);
    if (s->state == kMessage && s->txState == kTxAwaitResponse) PostDeliveryFailure(s, nullptr, 0);
  }

  if (mode != kEndQuiet) {
    if (engine.selectedSession == s) engine.selectedSession = nullptr;
    if (s->state != kRegister && s->state != kMessage && mode != kEndDiscard && s->kind != kSessionFileTransfer)
      RemoveCallRow(s);
    if (CloseRtpSocket(s)) {
      std::atomic_ref<int>(s->mediaActive).store(0);
      s->endTime = LaterMs(500);
      return 1;
    }
    // The media thread may still be using the session, so it is told to stop and the slot is kept
    // until mediaRunning reads zero.
    if (MediaThreadRuns(s)) {
      std::atomic_ref<int>(s->mediaActive).store(0);
      s->deadline = 0;
      s->endTime = LaterMs(500);
      return 1;
    }
  }

  // The same holds for a running transfer: abort asks it to stop, and the slot is not freed while
  // active is set.
  if (s->kind == kSessionFileTransfer && std::atomic_ref<int>(s->transfer.active).load()) {
    std::atomic_ref<int>(s->transfer.abort).store(1);
    s->endTime = LaterMs(500);
    MarkTransferEnded(s);
    return 1;
  }
  // A declined or failed offer still has its row to close.
  if (s->kind == kSessionFileTransfer) {
    MarkTransferEnded(s);
    // The row reads the end message on the user-interface thread: the slot (and the
    // message with it) stays for 500 ms, once.
    std::atomic_ref<uint32_t> row(s->transfer.rowLink);
    // Only a set low bit in rowLink calls for the wait. Marking kRowReleaseWaited lets the next
    // pass fall through to FreeSession.
    if ((row.load() & 1) && !(row.load() & kRowReleaseWaited)) {
      row.fetch_or(kRowReleaseWaited);
      s->endTime = LaterMs(500);
      return 1;
    }
  }

  FreeSession(s->index);
  return 0;
}

void FailTransaction(CallSession* s, const char* reason, int length) {
  if (!s) return;
  // With no reason to show, the normal end does its own reporting; a session already ending just
  // moves on.
  if (!reason || IsEnding(s)) {
    EndSession(kEndNormal, s);
    return;
  }
  // The failure is reported before EndSession, which may free the slot that s points to.
  if (s->state == kRegister && s->txState == kTxAwaitResponse) {
    s->txState = kTxNone;
    RegistrationFailed(s, reason, length);
  } else if (s->state == kMessage && s->txState == kTxAwaitResponse) {
    PostDeliveryFailure(s, reason, length);
  }
  EndSession(kEndAfterFailure, s);
}

}  // namespace zolu
