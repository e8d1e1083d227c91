/*
 * Passes engine events on to the main window, the handset link and the chat hooks. Except for the
 * two message-box calls, each event is dropped unless a main window exists and shutdown has not
 * begun. Showing the window, ringing, handset events and numbers from other threads are posted to
 * the window's queue; the remaining calls go straight to the window objects or to a chat hook, if
 * one is set.
 */
#include "ui/windows/shell_notifier.h"

#include <cstdlib>
#include <cstring>

#include "messaging/conversation.h"
#include "platform/gui/gui.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/list_view.h"
#include "ui/windows/handset_link.h"
#include "ui/windows/info_window.h"
#include "ui/windows/main_window.h"
#include "ui/windows/phone_actions.h"
#include "ui/windows/shell.h"

namespace zolu {

ChatHooks chatHooks;

namespace {

CMainWindow* Window() { return shellState.mainWindow; }
// The engine starts before the main window is made, so early events find a null pointer here; late
// ones find the flag set by endOfMessageLoop.
bool Live() { return Window() && !shellState.shuttingDown.load(); }

}  // namespace

ShellNotifier& shellNotifier() {
  static ShellNotifier notifier;
  return notifier;
}

void ShellNotifier::ShowCallStatus(CallSession* session, const char* text, int length, int kind) {
  if (!Live()) return;
  CMainWindow* w = Window();
  // A new or changed call brings a hidden phone back, a removed row does not. Clearing the flag at
  // once keeps the next event from posting the request again.
  if (kind != kCallRowRemoved && shellState.hiddenToTray.load() && w->hwnd) {
    PostMessage(w->hwnd, kMsgShowWindow, kSwShow, 0);
    shellState.hiddenToTray = false;
  }
  if (kind == kCallRowAdded) w->addCallRow(session, text, length);
  else if (kind == kCallRowRemoved) w->removeCallRow(session);
  else if (kind == kCallConnected) w->updateCallRow(session, text, length);
}

void ShellNotifier::OnRingState(int state) {
  if (!Live()) return;
  windowHandset().OnRingState(state);
  // Other states reach only the handset. For state 0 the show request is posted ahead of the
  // ringing message.
  if (state == 0 && Window()->hwnd) {
    if (shellState.hiddenToTray.load()) {
      PostMessage(Window()->hwnd, kMsgShowWindow, kSwShow, 0);
      shellState.hiddenToTray = false;
    }
    PostMessage(Window()->hwnd, kMsgRinging, 0, 0);
  }
}

void ShellNotifier::OnRingStopped() {
  if (!Live()) return;
  windowHandset().OnRingStopped();
}

void ShellNotifier::RefreshCallList() {
  if (!Live()) return;
  CMainWindow* w = Window();
  if (w->callList && w->callList->has(kCsVisible)) w->callList->requestRepaint();
}

void ShellNotifier::KeepChatsAlive() {
  if (!Live()) return;
  if (chatHooks.keepAlive) chatHooks.keepAlive();
}

void ShellNotifier::ForceReplyTo(int code, int size, void* chatContext) {
  if (!Live() || code != kForceReplyCode || size != kConversationRecordSize) return;
  if (chatHooks.forceReplyTo) chatHooks.forceReplyTo(chatContext);
}

void ShellNotifier::AddCallLogLine(int length, const char* text, int headerLength, const char* header) {
  if (!Live()) return;
  CMainWindow* w = Window();
  if (!w->infoWindow) return;
  w->infoWindow->addLine(header, headerLength, text, length);
  if (w->infoButton) w->infoButton->blinking = 1;
}

void ShellNotifier::DeliverChatRecord(ConversationRecord* record, const char* text, int length) {
  if (!Live()) return;
  if (chatHooks.deliver) chatHooks.deliver(record, text, length);
}

// Not dropped during shutdown: showMessageBox then prints the text to the terminal and returns 0.
int ShellNotifier::ShowMessage(void* owner, const char* text, const char* title, int kind) {
  return showMessageBox(owner, text, title, kind);
}

void ShellNotifier::FatalMessage(const char* text, const char* title, int mode) {
  showMessageBox(nullptr, text, title, 0);
  // Mode 1 returns to the caller; any other value ends the process once the box call returns,
  // without running destructors or exit handlers.
  if (mode != 1) std::_Exit(255);
}

void ShellNotifier::ShowLevels(int first, int second, int total) {
  if (!Live()) return;
  Window()->setLevels(first, second, total);
}

void ShellNotifier::PutNumber(const char* text, int length) {
  if (!Live()) return;
  CMainWindow* w = Window();
  if (IsUiThread()) {
    w->putNumber(text, length);
    return;
  }
  // The caller's buffer need not outlive this call, so the message carries its own copy: "12345"
  // with length 3 gives "123", null text or a length of 0 or less an empty string. A failed post
  // leaves the copy here to be deleted.
  auto* copy = new std::string(text ? text : "", text && length > 0 ? static_cast<size_t>(length) : 0);
  if (PostMessage(w->hwnd, kMsgPutNumber, 0, reinterpret_cast<intptr_t>(copy)) != 0) delete copy;
}

void ShellNotifier::OnHandsetKey(int character) {
  if (!Live()) return;
  if (!windowHandset().AcceptKey()) return;
  // The mask keeps a negative character within one byte: -28 becomes 228.
  PostMessage(Window()->hwnd, kMsgHandsetKey, static_cast<uintptr_t>(character & 0xFF), 0);
}

void ShellNotifier::OnHandsetHook(int onHook) {
  if (!Live()) return;
  // Bounce is sorted out where the event arrives; the answer or hang-up runs
  // on the window's thread.
  if (!windowHandset().AcceptHook(onHook)) return;
  PostMessage(Window()->hwnd, kMsgHandsetHook, static_cast<uintptr_t>(onHook ? 1 : 0), 0);
}

void ShellNotifier::RepaintTransferRow(uintptr_t window) {
  if (!Live()) return;
  if (chatHooks.repaintTransferRow) chatHooks.repaintTransferRow(window);
}

}  // namespace zolu
