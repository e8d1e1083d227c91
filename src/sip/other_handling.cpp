// REGISTER, OPTIONS and MESSAGE exchanges on the receive side.
#include <arpa/inet.h>
#include <strings.h>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "sip/call_control.h"
#include "sip/composer.h"
#include "sip/im_receive.h"
#include "sip/message_handling.h"
#include "sip/registration.h"
#include "sip/sip_text.h"

namespace zolu {

namespace {

void HandleRegisterResponse(const SipMessage* m, CallSession* s) {
  if (s->state != kRegister || s->txState != kTxAwaitResponse) return;
  int code = m->statusCode.value;
  if (code < 200) return;
  if (code == 200) {
    RegistrationSucceeded(m, s);
    s->txState = kTxNone;
    EndSession(kEndQuiet, s);
    return;
  }
  FailTransaction(s, m->reason.text, m->reason.length);
}

bool IsCallDialog(const CallSession* s) { return s->dialog.kind != 0 && s->dialog.cseqMethod == kInvite; }

void Deliver(const SipMessage* m) {
  ConversationRecord record;
  BuildReceivedRecord(m, &record);
  Ui().DeliverChatRecord(&record, record.peerUri.text, static_cast<int>(record.peerUri.length));
}

bool IsChatText(const SipMessage* m) { return m->method == kMessage && m->contentLength.value > 0 && IsTextPlain(m); }

}  // namespace

void HandleOtherMessage(const SipMessage* m, CallSession* s) {
  bool request = m->kind & kSipRequest;
  int length = m->contentLength.value;
  if (m->cseqMethod != kMessage && IsTextPlain(m) && length > 0)
    PostCallLogLine(length, m->raw + m->headerLength + 1, m, s);

  if (m->cseqMethod == kRegister) {
    if (!request) HandleRegisterResponse(m, s);
    return;
  }
  // Keep-alives and messages inside a call are answered without touching it;
  // the call's own send buffer may still be repeating its 200.
  if (request && IsCallDialog(s)) {
    SendCanned(200, m, nullptr);
    if (IsChatText(m)) Deliver(m);
    return;
  }
  int code = m->statusCode.value;
  // Any 2xx is a delivery (202 Accepted from store-and-forward servers too).
  if (!request && code >= 200 && code < 300) {
    if (s->state == m->cseqMethod && s->txState == kTxAwaitResponse) {
      s->txState = kTxNone;
      EndSession(kEndQuiet, s);
    }
    return;
  }
  if (request) {
    s->peerIp = m->sourceIp;
    s->peerSipPort = ntohs(m->sourcePort);
    s->txState = kTxNone;
    s->state = 0;
    SendSessionMessage(200, kSendResponse, s, m);
    if (s->endTime) return;
    // Most phones send no Contact with a message (RFC 3428 does not ask for
    // one); the reply then goes where From and Via say.
    if (IsChatText(m)) {
      Deliver(m);
      s->endTime = LaterMs(6500);
    } else {
      EndSession(kEndQuiet, s);
    }
    return;
  }
  if (code >= 300) {
    if (m->cseqMethod == kMessage)
      FailTransaction(s, m->reason.text, m->reason.length);
    else
      EndSession(kEndQuiet, s);
  }
}

}  // namespace zolu
