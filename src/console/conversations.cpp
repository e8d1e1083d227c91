#include "console/conversations.h"

#include <cstring>

#include "engine/phone_engine.h"
#include "engine/supervision.h"
#include "messaging/conversation_match.h"
#include "sip/call_control.h"

namespace zolu {

ConsoleConversations& ConsoleConversations::Instance() {
  static ConsoleConversations registry;
  return registry;
}

ConsoleConversations::Conversation* ConsoleConversations::Find(const ConversationRecord& n) {
  for (auto it = list_.rbegin(); it != list_.rend(); ++it)
    if (RecordMatches((*it)->record, it->get(), n)) return it->get();
  return nullptr;
}

int ConsoleConversations::SendMessage(const std::string& target, const std::string& text) {
  if (text.empty() || text.size() > 4096) return -1;
  Conversation* c = nullptr;
  ConversationRecord copy;
  {
    std::lock_guard<std::mutex> lock(m_);
    for (auto& e : list_)
      if (e->target == target) c = e.get();
    if (!c) {
      list_.push_back(std::make_unique<Conversation>());
      c = list_.back().get();
      std::memset(&c->record, 0, sizeof c->record);
      c->target = target;
    }
    copy = c->record;
  }
  copy.text = text.data();
  copy.textLength = static_cast<uint32_t>(text.size());
  // The engine takes its session lock inside Dial, so ours is not held here.
  void* r = Dial(target.c_str(), kDialMessage, &copy, c);
  {
    std::lock_guard<std::mutex> lock(m_);
    if (c->record.kind == kConversationEmpty && copy.kind == kConversationStarted) {
      c->record.kind = copy.kind;
      c->record.replyToAddr = copy.replyToAddr;
      c->record.replyToPort = copy.replyToPort;
      c->record.callId = copy.callId;
      c->record.peerUri = copy.peerUri;
    }
    c->record.text = nullptr;
    c->record.textLength = 0;
  }
  return r ? 0 : -1;
}

void ConsoleConversations::Deliver(const ConversationRecord& n, const char* peerText, int length) {
  std::lock_guard<std::mutex> lock(m_);
  Conversation* c = Find(n);
  if (!c) {
    list_.push_back(std::make_unique<Conversation>());
    c = list_.back().get();
    std::memset(&c->record, 0, sizeof c->record);
    c->target.assign(peerText ? peerText : "", peerText && length > 0 ? static_cast<size_t>(length) : 0);
  }
  MergeReceivedRecord(c->record, n);
  c->record.text = nullptr;
  c->record.textLength = 0;
  c->record.fileSession = nullptr;
}

void ConsoleConversations::ForceReplyTo(void* context) {
  std::lock_guard<std::mutex> lock(m_);
  for (auto& e : list_)
    if (e.get() == context) e->record.route = -1;
}

void ConsoleConversations::KeepAlive() {
  std::lock_guard<std::mutex> lock(m_);
  for (auto& e : list_) {
    const ConversationRecord& r = e->record;
    if (r.sourcePort)
      SendKeepAlive(engine.sipSocket, r.sourceAddr, static_cast<uint16_t>(r.sourcePort));
    else if (r.replyToAddr)
      SendKeepAlive(engine.sipSocket, r.replyToAddr, static_cast<uint16_t>(r.replyToPort));
  }
}

void ConsoleConversations::TransferProgress(uintptr_t) {}

size_t ConsoleConversations::Count() {
  std::lock_guard<std::mutex> lock(m_);
  return list_.size();
}

}  // namespace zolu
