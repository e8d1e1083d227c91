// The console's chat conversations: the same records and matching rule the chat
// windows use, kept in a small registry.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "messaging/conversation.h"

namespace zolu {

class ConsoleConversations {
 public:
  static ConsoleConversations& Instance();

  // Sends a chat message to a target; prints nothing itself. Returns 0 or -1.
  int SendMessage(const std::string& target, const std::string& text);
  // Engine side (called with the session lock held).
  void Deliver(const ConversationRecord& record, const char* peerText, int length);
  void ForceReplyTo(void* context);
  void KeepAlive();
  void TransferProgress(uintptr_t window);
  size_t Count();

 private:
  struct Conversation {
    ConversationRecord record;
    std::string target;
  };
  Conversation* Find(const ConversationRecord& record);
  std::mutex m_;
  std::vector<std::unique_ptr<Conversation>> list_;
};

}  // namespace zolu
