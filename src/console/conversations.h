// The console's chat conversations: the same records and matching rule the chat
// windows use, kept in a small registry.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file_transfer_record.h"
#include "messaging/conversation.h"

namespace zolu {

class ConsoleConversations {
 public:
  static ConsoleConversations& Instance();

  // Sends a chat message to a target; prints nothing itself. Returns 0 or -1.
  int SendMessage(const std::string& target, const std::string& text);
  // Offers a file to a target; the slot of the new transfer, or -1.
  int SendFile(const std::string& target, const std::string& path);
  // Makes the console show a transfer's progress lines (window token = slot + 1).
  static void AttachTransfer(FileTransfer* transfer);
  // Engine side (called with the session lock held).
  void Deliver(const ConversationRecord& record, const char* peerText, int length);
  void ForceReplyTo(void* context);
  void KeepAlive();
  // Prints "transfer SLOT BYTES ACKED SIZE TEXT" when something changed.
  void TransferProgress(uintptr_t window);
  void SetPrinter(void (*print)(const std::string&)) { print_ = print; }
  size_t Count();

 private:
  struct Conversation {
    ConversationRecord record;
    std::string target;
  };
  Conversation* Find(const ConversationRecord& record);
  Conversation* ForTarget(const std::string& target);
  struct Shown {
    uint32_t bytes = 0xFFFFFFFF, acked = 0xFFFFFFFF;
    bool ended = false;
  };
  Shown shown_[32];
  void (*print_)(const std::string&) = nullptr;
  std::mutex m_;
  std::vector<std::unique_ptr<Conversation>> list_;
};

}  // namespace zolu
