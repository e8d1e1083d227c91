// Putting a session's message on the wire and scheduling its retransmissions.
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "messaging/conversation.h"
#include "platform/net/udp.h"
#include "sip/call_control.h"
#include "sip/compose_lines.h"
#include "sip/composer.h"

namespace zolu {

namespace {

constexpr char kTimedOut[] = "Connection timed out";
constexpr int kTimedOutLength = sizeof kTimedOut - 1;
constexpr int kShutdownSends = 4;
constexpr uint32_t kShutdownInterval = 1000;
constexpr uint32_t kRegistrationRetrySeconds = 1200;

uint32_t RetransmitInterval(const CallSession& s) {
  bool loggingOut = (engine.registrationFlags & kRegLoggingOut) != 0;
  if (s.state == kMessage || (s.state == kRegister && !loggingOut)) return 3000;
  // Status codes share the word with method bits; 400, 415, 486, 487 and 603
  // carry one of these bits and so repeat every 2 s like BYE and CANCEL.
  if (s.state == 200 || (s.state & (kAck | kOptions | kBye | kCancel))) return 2000;
  return 1500;
}

}  // namespace

int SendSessionMessage(int codeOrMethod, int mode, CallSession* s, const SipMessage* message) {
  if (!s) return -1;
  int header = mode == kSendResponse
                   ? ComposeResponse(codeOrMethod, s, message)
                   : ComposeRequest(codeOrMethod, mode == kSendRequestWithCredentials ? 1 : 0, s, message);
  if (header < 0) return header;
  int kind = BodyKindFor(codeOrMethod, mode, s, message);
  int body = ComposeBody(s, mode == kSendResponse ? message : nullptr, kind, header, kSendBufferSize - header);
  if (body < 0) {
    s->sendLength = 0;
    return -3;
  }
  s->sendLength = header + body;
  SendSessionBuffer(s);
  return header + body;
}

int SendSessionBuffer(CallSession* s) {
  // A message that got no answer from a peer reached directly goes to the
  // registrar instead, and the chat forgets the direct route.
  if (s->state == kMessage && s->retransmitsLeft == 3 && engine.registrationRefresh != 0 &&
      s->peerIp != engine.registrarIp) {
    s->peerIp = engine.registrarIp;
    s->peerSipPort = engine.registrarPort;
    if (!engine.shuttingDown) Ui().ForceReplyTo(kForceReplyCode, kConversationRecordSize, s->chatContext);
  }
  if (s->txState == kTxNone) {
    s->retransmitsLeft = 0;
    s->nextRetransmit = 0;
  }
  if (s->sendLength > 0) {
    uint16_t port = static_cast<uint16_t>(s->peerSipPort ? s->peerSipPort : 5060);
    UdpSendTo(engine.sipSocket, s->sendBuffer, static_cast<size_t>(s->sendLength), s->peerIp, port);
  }
  if (s->retransmitsLeft <= 0) return 1;
  --s->retransmitsLeft;
  uint32_t interval = RetransmitInterval(*s);
  if (engine.shuttingDown) {
    if (s->retransmitsLeft > kShutdownSends) s->retransmitsLeft = kShutdownSends;
    if (interval > kShutdownInterval) interval = kShutdownInterval;
  }
  s->nextRetransmit = LaterMs(interval);
  if (s->retransmitsLeft > 0) return 1;

  // That was the last send: the transaction is over now, not one interval later.
  if (s->state == kInvite) PostCallLogLine(kTimedOutLength, kTimedOut, nullptr, s);
  if (s->state == kRegister) engine.registrationRetry = engine.clockSeconds + kRegistrationRetrySeconds;
  FailTransaction(s, kTimedOut, kTimedOutLength);
  return 1;
}

}  // namespace zolu
