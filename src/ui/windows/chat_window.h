// CChatWindow "Zolu-Chat": one conversation with one peer: a title field naming the peer,
// the view of exchanged lines and transfer rows, the input box with its send button, mute
// and stay-on-top buttons, and a splitter between view and input.
#pragma once
#include <memory>

#include "messaging/conversation.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list_view.h"
#include "ui/toolkit/scroll_bar.h"
#include "ui/toolkit/window_object.h"

namespace zolu {

class CChatRegistry;
class CTransferItem;

// The repaint request the engine posts while a transfer runs.
constexpr uint32_t kWmTransferRepaint = 0x461;
// A chat window asking itself, on the user-interface thread, to flash its caption.
constexpr uint32_t kWmChatFlash = 0x470;

// The grey prefix of a chat line: "   " when the nick goes above the text, the time
// "hh:mm:ss  " with showTime, the nick and ": ", and a line break when the text goes below.
// Returns the length (the nick is cut to fit the buffer).
int FormatChatPrefix(char* out, int size, const char* nick, int nickLength, bool showTime, bool nickAbove,
                     int secondsOfDay);

// With ZOLU_CHAT_TRACE set, the chat windows print what they show on standard output
// ("chat line KIND TEXT", "chat row TEXT", "chat accept X Y"): the window tests under Xvfb
// read them. Line breaks print as "\n".
void ChatTrace(const char* what, const char* text, int length);

class CChatWindow : public CBaseWindow {
 public:
  CChatWindow(CChatRegistry* registry, const char* target, int length);
  ~CChatWindow() override;

  void CreateControls() override;
  int CreateNativeWindow() override;
  int PreTranslate(Hwnd, uint32_t, uintptr_t, intptr_t) override { return -1; }
  intptr_t WindowProc(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  void Minimize() override;
  void OnClose() override;
  void Release() override;

  // kind 1 incoming (the peer's nick, the alert), 0 outgoing (the own nick).
  void addLine(int kind, const char* nick, int nickLength, const char* text, int length);
  // A delivered record, under the registry lock (engine threads).
  void showRecord(const ConversationRecord& delivered, bool isNew);
  void send();
  void dropFiles(uintptr_t drop);
  void offerFile(const char* path);
  void setSplitter(int value);

  CChatRegistry* registry;
  CChatWindow* next = nullptr;
  ConversationRecord record;
  char peerTarget[257] = {};
  int targetLength = 0;
  int createdLength = 0;
  char peerNick[257] = {};
  int nickLength = 0;
  char ownNick[257] = {};
  int ownNickLength = 0;
  char pathBuffer[260] = {};

  CStateButton* pinButton = nullptr;
  CStateButton* muteButton = nullptr;
  CEditBox* titleField = nullptr;
  CListView* view = nullptr;
  CFramePanel* inputPanel = nullptr;
  CTextButton* sendButton = nullptr;
  CEditBox* input = nullptr;
  CScrollBar* splitter = nullptr;
  int flashes = 0;
  int alerts = 0;

 private:
  void onPin(intptr_t);
  void onSend(intptr_t) { send(); }
  void onSplitter(intptr_t v) { setSplitter(static_cast<int>(v)); }
  void applyTitle(const RecordText& text);
  std::unique_ptr<CDelegate> pin_, mute_, send_, splitter_;
};

}  // namespace zolu
