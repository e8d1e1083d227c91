// A chat conversation's record, and the form in which the engine hands received
// messages, file offers and delivery failures to the user interface.
#pragma once
#include <cstdint>

namespace zolu {

struct FileTransfer;
struct SipMessage;

// The size the engine names when it tells a chat window to reset its route.
constexpr int kConversationRecordSize = 1516;
constexpr int kForceReplyCode = 5;

struct RecordText {
  char text[128];
  uint32_t length;
};

enum ConversationKind : uint32_t {
  kConversationEmpty = 0,
  kConversationStarted = 1,
  kConversationReceived = 2,
  kConversationFailure = 4,
};

struct ConversationRecord {
  FileTransfer* fileSession;
  RecordText callId;
  RecordText peerUri;
  RecordText peerName;
  RecordText contactUri;
  void* ownerWindow;
  uint32_t encodingMarker;
  uint32_t replyToAddr;
  uint32_t replyToPort;
  uint32_t directAddr;
  uint32_t directPort;
  uint32_t sourceAddr;
  uint32_t sourcePort;
  int32_t route;  // 0 none, 1 direct, 2 source, -1 reply-to
  uint32_t kind;
  const char* text;
  uint32_t textLength;
};

// Copies a text into a record field when shorter than 128 bytes, else leaves it empty.
void SetRecordText(RecordText& field, const char* text, int length);

}  // namespace zolu
