// REGISTER, OPTIONS and MESSAGE exchanges on the receive side.
#include <arpa/inet.h>
#include <strings.h>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "messaging/im_receive.h"
#include "sip/call_control.h"
#include "sip/composer.h"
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
  SendCanned(kCannedAck, m, s);
  FailTransaction(s, m->reason.text, m->reason.length);
}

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
  int code = m->statusCode.value;
  if (!request && code == 200 && (m->cseqMethod == kOptions || length <= 0)) {
    if (s->state == m->cseqMethod && s->txState == kTxAwaitResponse) {
      s->txState = kTxNone;
      EndSession(kEndQuiet, s);
    }
    return;
  }
  if (request || length > 0) {
    s->peerIp = m->sourceIp;
    s->peerSipPort = ntohs(m->sourcePort);
    s->txState = kTxNone;
    s->state = 0;
    SendSessionMessage(200, kSendResponse, s, m);
    if (s->endTime) return;
    if (request && m->method == kMessage && m->contactCount > 0 && length > 0 && IsTextPlain(m)) {
      ConversationRecord record;
      BuildReceivedRecord(m, &record);
      Ui().DeliverChatRecord(&record, record.peerUri.text, static_cast<int>(record.peerUri.length));
      s->endTime = LaterMs(6500);
    } else {
      EndSession(kEndQuiet, s);
    }
    return;
  }
  if (code >= 300 || (code > 200 && code < 300) ) {
    SendCanned(kCannedAck, m, s);
    if (m->cseqMethod == kMessage)
      FailTransaction(s, m->reason.text, m->reason.length);
    else
      EndSession(kEndQuiet, s);
  }
}

}  // namespace zolu
