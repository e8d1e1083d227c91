/*
 * Builds a failure record from the session and hands it to the user interface, with the notice in
 * the peerName field. The record's text still points into the session's message.
 */
#include "messaging/delivery_failure.h"

#include <cstdio>
#include <cstring>

#include "engine/notifier.h"
#include "messaging/conversation.h"

namespace zolu {

void PostDeliveryFailure(CallSession* session, const char* reason, int length) {
  static const char kNotice[] = "Cannot deliver a message. Reason";
  ConversationRecord record;
  std::memset(&record, 0, sizeof record);
  char name[128];
  int n;
  if (reason && length > 0) {
    if (length > 50) length = 50;
    // The precision bounds the read, so reason needs no terminator. At most 32 + 2 + 50 = 84
    // characters result, which fits the record field.
    n = std::snprintf(name, sizeof name, "%s: %.*s", kNotice, length, reason);
  } else {
    n = std::snprintf(name, sizeof name, "%s", kNotice);
  }
  SetRecordText(record.peerName, name, n);
  SetRecordText(record.peerUri, session->target.text, session->target.length);
  record.ownerWindow = session->chatContext;
  record.kind = kConversationFailure;
  record.text = session->messageText.text;
  record.textLength = static_cast<uint32_t>(session->messageText.length);
  Ui().DeliverChatRecord(&record, kNotice, 32);
}

}  // namespace zolu
