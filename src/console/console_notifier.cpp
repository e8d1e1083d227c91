/*
 * Writes engine notifications as text lines and passes some of them on. Ring, key and hook events
 * go to the handset control after their line is printed, while chats and transfer progress go to
 * ConsoleConversations. Output leaves through Line, whose lock keeps lines from different threads
 * whole.
 */
#include "console/console_notifier.h"

#include <cstdlib>
#include <cstring>

#include "console/conversations.h"
#include "engine/call_session.h"
#include "messaging/conversation.h"

namespace zolu {

// Works by length, so the text needs no terminating zero; null or a length of 0 or less gives an
// empty string. The four bytes a, CR, LF, b come out as a, backslash, n, b.
std::string EscapeText(const char* text, int length) {
  std::string out;
  if (!text || length <= 0) return out;
  out.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

// The text and its line break are written under one lock, or two threads could mix their lines.
// The flush matters when output goes to a pipe, where stdio would otherwise hold lines back.
void ConsoleNotifier::Line(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_);
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void ConsoleNotifier::ShowCallStatus(CallSession* session, const char* text, int length, int kind) {
  // A null session is printed as slot -1 and leaves the handset's rows alone.
  std::string slot = std::to_string(session ? session->index : -1);
  switch (kind) {
    case kCallRowAdded:
      if (session) handsetHost_.RowAdded(session->index);
      Line("call " + slot + " added " + EscapeText(text, length));
      break;
    case kCallRowRemoved:
      if (session) handsetHost_.RowRemoved(session->index);
      Line("call " + slot + " removed");
      break;
    case kCallConnected:
      Line("call " + slot + " connected " + EscapeText(text, length));
      break;
    default:
      break;
  }
}

void ConsoleNotifier::OnRingState(int state) {
  // 0 means that ringing starts; other values are printed as a stop.
  Line(state == 0 ? "ring start" : "ring stop");
  handset_.OnRingState(state);
}

void ConsoleNotifier::OnRingStopped() {
  Line("ring answered");
  handset_.OnRingStopped();
}

void ConsoleNotifier::OnHandsetKey(int character) {
  Line(std::string("handset key ") + static_cast<char>(character));
  handset_.OnHandsetKey(character);
}

void ConsoleNotifier::OnHandsetHook(int onHook) {
  Line(onHook ? "handset hook on" : "handset hook off");
  handset_.OnHandsetHook(onHook);
}

void ConsoleNotifier::KeepChatsAlive() { ConsoleConversations::Instance().KeepAlive(); }

void ConsoleNotifier::ForceReplyTo(int code, int size, void* chatContext) {
  // The context is used only if both the code and the record size match; other requests are
  // ignored.
  if (code == kForceReplyCode && size == kConversationRecordSize) ConsoleConversations::Instance().ForceReplyTo(chatContext);
}

void ConsoleNotifier::AddCallLogLine(int length, const char* text, int headerLength, const char* header) {
  // Trailing line breaks are cut first, since EscapeText would print them as a visible \n before
  // the separator. A length of 0 never touches header.
  int h = headerLength;
  while (h > 0 && (header[h - 1] == '\n' || header[h - 1] == '\r')) --h;
  Line("log " + EscapeText(header, h) + " | " + EscapeText(text, length));
}

void ConsoleNotifier::DeliverChatRecord(ConversationRecord* record, const char* text, int length) {
  // Delivered before printing, so the conversation exists and the transfer is attached when a
  // reader of the line reacts to it. Deliver clears fileSession only in its stored record, so the
  // test below still sees the one in this record.
  ConsoleConversations::Instance().Deliver(*record, text, length);
  std::string line = "chat " + std::to_string(record->kind) + " " + std::string(record->peerUri.text, record->peerUri.length) +
                     " | " + std::string(record->peerName.text, record->peerName.length) + " | " +
                     EscapeText(record->text, static_cast<int>(record->textLength));
  if (record->fileSession) {
    const FileTransfer* t = record->fileSession;
    int slot = t->session ? t->session->index : -1;
    // An offer in slot 2 adds, for example, " offer 2 photo.jpg 51200": slot, name and size.
    line += " offer " + std::to_string(slot) + " " + EscapeText(t->fileName, static_cast<int>(std::strlen(t->fileName))) +
            " " + std::to_string(t->fileSize);
  }
  Line(line);
}

int ConsoleNotifier::ShowMessage(void*, const char* text, const char* title, int kind) {
  // A text of 500 bytes is still shown; a longer one is refused with -1 and prints nothing.
  if (text && std::strlen(text) > 500) return -1;
  Line("box " + std::string(title ? title : "Error") + " | " + EscapeText(text, text ? static_cast<int>(std::strlen(text)) : 0));
  // Only kind 1 can be answered with 1, and only when the console was started to say yes.
  return kind == 1 && yes_ ? 1 : 0;
}

void ConsoleNotifier::FatalMessage(const char* text, const char* title, int mode) {
  ShowMessage(nullptr, text, title, 0);
  // _Exit runs no destructors or exit handlers; Line has already flushed what it printed. Mode 1
  // returns to the caller instead.
  if (mode != 1) std::_Exit(255);
}

void ConsoleNotifier::RepaintTransferRow(uintptr_t window) { ConsoleConversations::Instance().TransferProgress(window); }

}  // namespace zolu
