// CChatRegistry: the chat windows, newest first, and the user-interface end of the
// messages, file offers and delivery failures the engine delivers. Deliver, force-reply-to
// and keep-alive run on engine threads; the rest on the user-interface thread. A closing
// flag stops everything during shutdown.
#pragma once
#include <mutex>

#include "messaging/conversation.h"
#include "platform/gui/gui.h"
#include "ui/windows/chat_hooks.h"

namespace zolu {

class CChatWindow;

class CChatRegistry {
 public:
  CChatRegistry(Hwnd owner, ChatEngineHooks hooks);
  ~CChatRegistry();

  void deliver(ConversationRecord* record, const char* peerText, int length);
  CChatWindow* create(const char* target, int length);
  CChatWindow* find(const char* target);
  void remove(CChatWindow* window);
  void forceReplyTo(void* window);
  void keepAlive();
  void showAll();
  // The engine's repaint request for a transfer row's window (0x461), if it still exists.
  void repaintTransferRow(uintptr_t window);
  // Shutdown: set the closing flag and close every window.
  void closeAll();
  bool contains(const CChatWindow* window);
  int count();

  Hwnd owner;
  ChatEngineHooks hooks;
  CChatWindow* first = nullptr;
  bool closing = false;
  std::recursive_mutex lock;
};

}  // namespace zolu
