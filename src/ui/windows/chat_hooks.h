// What the chat windows need from the engine; the default form calls the engine, tests
// replace it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zolu {

struct CallSession;
struct ConversationRecord;
struct FileTransfer;

struct ChatEngineHooks {
  // Places a message (kind 64) or a file offer (kind -1) for the record; returns what the
  // engine returns (the file offer: its FileTransfer), null when it refused.
  std::function<void*(const char* target, int kind, ConversationRecord* record, void* extra)> dial;
  // Answers a ringing file offer.
  std::function<void(CallSession* session)> answer;
  std::function<void(CallSession* session)> hangUp;
  std::function<void(int request)> requestTone;
  // The registrar host while registered (and not logging out), else empty.
  std::function<std::string()> registeredHost;
  // An empty datagram to a peer (the NAT keep-alive).
  std::function<void(uint32_t ip, uint16_t port)> keepAlive;
  // Seconds since the epoch, as transfer start times are kept.
  std::function<uint32_t()> now;
  // Local time of day in seconds (line prefixes).
  std::function<int()> timeOfDay;
  // Asks the main window to show the chat windows (message 0x400 with -1); null: nothing.
  std::function<void()> requestShowAll;
  // Runs f with the engine's session lock held (transfer fields are shared with it).
  std::function<void(const std::function<void()>& f)> underSessionLock;
};

ChatEngineHooks DefaultChatEngineHooks();

}  // namespace zolu
