/*
 * Keeps the console's chat conversations and prints the progress of file transfers. Sending looks
 * a conversation up by its exact target text, while a received record is matched by RecordMatches
 * and opens a new conversation when none fits. Conversations are not removed, so a pointer to one
 * stays valid after m_ is released. The engine calls Deliver with its session lock held, which
 * fixes the order as session lock first, then m_; the sending methods therefore let go of m_
 * before Dial.
 */
#include "console/conversations.h"

#include <atomic>
#include <cstring>

#include "conductor/supervision.h"
#include "engine/phone_engine.h"
#include "messaging/conversation_match.h"
#include "sip/call_control.h"

namespace zolu {

ConsoleConversations& ConsoleConversations::Instance() {
  static ConsoleConversations registry;
  return registry;
}

// The caller holds m_. The search runs from the newest conversation back, so the latest match
// wins.
ConsoleConversations::Conversation* ConsoleConversations::Find(const ConversationRecord& n) {
  for (auto it = list_.rbegin(); it != list_.rend(); ++it)
    if (RecordMatches((*it)->record, it->get(), n, (*it)->target.data(), static_cast<int>((*it)->target.size())))
      return it->get();
  return nullptr;
}

ConsoleConversations::Conversation* ConsoleConversations::ForTarget(const std::string& target) {
  for (auto& e : list_)
    if (e->target == target) return e.get();
  // Each conversation has its own allocation, so pointers to it survive growth of the vector.
  list_.push_back(std::make_unique<Conversation>());
  Conversation* c = list_.back().get();
  std::memset(&c->record, 0, sizeof c->record);
  c->target = target;
  return c;
}

// Needs the session lock: SendFile takes it, and Deliver is called with it held. The token is slot
// + 1, so slot 0 gives 1 and 0 can mean no window.
void ConsoleConversations::AttachTransfer(FileTransfer* t) {
  if (!t || !t->session) return;
  t->transferWindow = static_cast<uintptr_t>(t->session->index) + 1;
  t->rowLink |= 1;
  // A new transfer in the slot: what was shown for the last one no longer counts.
  Instance().shown_[t->session->index] = Shown{};
}

int ConsoleConversations::SendFile(const std::string& target, const std::string& path) {
  Conversation* c;
  ConversationRecord copy;
  {
    std::lock_guard<std::mutex> lock(m_);
    c = ForTarget(target);
    // Dial works on a copy, because the stored record may change once m_ is released.
    copy = c->record;
  }
  auto* t = static_cast<FileTransfer*>(Dial(target.c_str(), kDialFile, &copy, const_cast<char*>(path.c_str())));
  if (!t) return -1;
  {
    Guard lock(sessionLock);
    AttachTransfer(t);
  }
  return t->session ? t->session->index : -1;
}

int ConsoleConversations::SendMessage(const std::string& target, const std::string& text) {
  if (text.empty() || text.size() > 4096) return -1;
  Conversation* c = nullptr;
  ConversationRecord copy;
  {
    std::lock_guard<std::mutex> lock(m_);
    c = ForTarget(target);
    copy = c->record;
  }
  // The copy only borrows the caller's text, for the length of this call.
  copy.text = text.data();
  copy.textLength = static_cast<uint32_t>(text.size());
  // The engine takes its session lock inside Dial, so ours is not held here.
  void* r = Dial(target.c_str(), kDialMessage, &copy, c);
  {
    std::lock_guard<std::mutex> lock(m_);
    // The kind is tested again under the lock: a record delivered during Dial may have filled the
    // conversation, and what it brought must not be overwritten.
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
  if (n.fileSession) AttachTransfer(n.fileSession);
  Conversation* c = Find(n);
  if (!c) {
    list_.push_back(std::make_unique<Conversation>());
    c = list_.back().get();
    std::memset(&c->record, 0, sizeof c->record);
    // A null text or a length of 0 or less gives an empty target. Otherwise a later message sent
    // to exactly this text joins the same conversation.
    c->target.assign(peerText ? peerText : "", peerText && length > 0 ? static_cast<size_t>(length) : 0);
  }
  MergeReceivedRecord(c->record, n);
  // Text and file session belong to this delivery alone, so the stored record keeps no pointer to
  // them.
  c->record.text = nullptr;
  c->record.textLength = 0;
  c->record.fileSession = nullptr;
}

// The context is only compared, not followed, so an unknown pointer changes nothing.
void ConsoleConversations::ForceReplyTo(void* context) {
  std::lock_guard<std::mutex> lock(m_);
  for (auto& e : list_)
    if (e.get() == context) e->record.route = -1;
}

void ConsoleConversations::KeepAlive() {
  std::lock_guard<std::mutex> lock(m_);
  for (auto& e : list_) {
    const ConversationRecord& r = e->record;
    // The address a record really came from goes before the one given for replies; a conversation
    // with neither is passed over.
    if (r.sourcePort)
      SendKeepAlive(engine.sipSocket, r.sourceAddr, static_cast<uint16_t>(r.sourcePort));
    else if (r.replyToAddr)
      SendKeepAlive(engine.sipSocket, r.replyToAddr, static_cast<uint16_t>(r.replyToPort));
  }
}

void ConsoleConversations::TransferProgress(uintptr_t window) {
  // Tokens 1 to 20 stand for slots 0 to 19.
  if (window == 0 || window > kSessionSlots || !print_) return;
  int slot = static_cast<int>(window - 1);
  const CallSession& s = sessions[slot];
  const FileTransfer& t = s.transfer;
  bool ended = (t.rowLink & 2) != 0;
  Shown& last = shown_[slot];
  uint32_t bytes = std::atomic_ref<const uint32_t>(t.bytes).load();
  uint32_t acked = std::atomic_ref<const uint32_t>(t.bytesAcked).load();
  // Shown starts at 0xFFFFFFFF, so the first call prints a line even at 0 bytes.
  if (bytes == last.bytes && acked == last.acked && ended == last.ended) return;
  // After the end line, late changes of the counters print nothing until AttachTransfer resets the
  // slot.
  if (last.ended && ended) return;
  last.bytes = bytes;
  last.acked = acked;
  last.ended = ended;
  std::string text = ended && t.failureText ? t.failureText : "";
  print_("transfer " + std::to_string(slot) + " " + std::to_string(bytes) + " " + std::to_string(acked) + " " +
         std::to_string(t.fileSize) + (text.empty() ? "" : " " + text));
}

size_t ConsoleConversations::Count() {
  std::lock_guard<std::mutex> lock(m_);
  return list_.size();
}

}  // namespace zolu
