/*
 * Shows one conversation as text lines and file rows above an input box, and passes what the user
 * sends or drops to the engine through the registry's hooks. Received records enter at showRecord,
 * which can merge them into the window's own record and then adds a row; send and offerFile hand
 * that same record to the dial hook. Flashes and caption changes are posted to the native window
 * and handled in WindowProc. The controls exist from construction, the native window only from
 * CreateNativeWindow to OnClose, so code that may run outside that span tests hwnd first.
 */
#include "ui/windows/chat_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/file_transfer_record.h"
#include "media/tone_request.h"
#include "messaging/conversation_match.h"
#include "sip/call_control.h"
#include "storage/app_config.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/toolkit/skin_images.h"
#include "ui/windows/chat_registry.h"
#include "ui/windows/transfer_item.h"

namespace zolu {
namespace {

constexpr uint32_t kWmChatTitle = 0x471;

// Centres the window in the work area; before the user interface has started a 1024 x 768 area is
// assumed, which gives x = 412 and y = 234.
SkinWindowSpec ChatSpec(Hwnd owner) {
  SkinWindowSpec s;
  Rect work = GuiStarted() ? GetWorkArea() : Rect{0, 0, 1024, 768};
  s.title = "Zolu-Chat";
  s.x = (work.width() - 200) / 2;
  s.y = (work.height() - 300) / 2;
  s.width = 200;
  s.height = 300;
  s.owner = owner;
  s.titleBar = &skinImages[kSkinTopBar];
  s.framePicture = &skinImages[kSkinBase];
  s.captionFlags = kCaptionClose | kCaptionMinimize;
  s.resizable = true;
  return s;
}

// Copies at most size - 1 bytes, adds the terminator and returns the stored length: length 9 into
// size 5 stores 4 bytes. A negative length counts as 0, and text may be null when the length is 0.
// size must be at least 1.
int CopyText(char* out, int size, const char* text, int length) {
  int n = std::clamp(length, 0, size - 1);
  if (n) std::memcpy(out, text, static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

}  // namespace

// The environment variable is looked up once, at the first call. Line feeds are written as a
// visible \n and carriage returns are dropped, so each call prints a single line.
void ChatTrace(const char* what, const char* text, int length) {
  static const bool on = std::getenv("ZOLU_CHAT_TRACE") != nullptr;
  if (!on) return;
  std::string line = std::string("chat ") + what + " ";
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\n') line += "\\n";
    else if (text[i] != '\r') line += text[i];
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Builds the text in front of a line and returns its length. For nick "Ann" at second 3725, with
// time and nick above, the result is three spaces, "01:02:05  Ann: " and a line break, 20 bytes.
// The add helper cuts each piece to the room left, so the terminator always has a place.
int FormatChatPrefix(char* out, int size, const char* nick, int nickLength, bool showTime, bool nickAbove,
                     int secondsOfDay) {
  int n = 0;
  auto add = [&](const char* text, int length) {
    int room = size - 1 - n;
    int k = std::clamp(length, 0, room);
    std::memcpy(out + n, text, static_cast<size_t>(k));
    n += k;
  };
  if (nickAbove) add("   ", 3);
  if (showTime) {
    char clock[16];
    int k = std::snprintf(clock, sizeof clock, "%02u:%02u:%02u  ", static_cast<unsigned>(secondsOfDay / 3600 % 24),
                          static_cast<unsigned>(secondsOfDay / 60 % 60), static_cast<unsigned>(secondsOfDay % 60));
    add(clock, k);
  }
  // The nick is cut so that its ": " and the line break still fit.
  int tail = nickAbove ? 4 : 2;
  // When the room is already used up this limit is negative, which add turns into 0 bytes.
  add(nick, std::min(nickLength, size - 1 - n - tail));
  add(": ", 2);
  if (nickAbove) add("\r\n", 2);
  out[n] = 0;
  return n;
}

CChatWindow::CChatWindow(CChatRegistry* r, const char* target, int length)
    : CBaseWindow(ChatSpec(r ? r->owner : 0)), registry(r) {
  minHeight = 250;
  std::memset(&record, 0, sizeof record);
  record.ownerWindow = this;
  // createdLength stays the length of the target as given, while targetLength also counts a host
  // added below. The nick is taken with createdLength, so it never shows the host.
  createdLength = CopyText(peerTarget, sizeof peerTarget, target ? target : "", target ? length : 0);
  targetLength = createdLength;
  std::string host = registry && registry->hooks.registeredHost ? registry->hooks.registeredHost() : "";
  if (!host.empty() && IsPhoneNumber(peerTarget, targetLength))
    targetLength += std::snprintf(peerTarget + targetLength, sizeof peerTarget - targetLength, "@%s", host.c_str());
  // snprintf returns the length it wanted to write, not what fitted, so targetLength is brought
  // back to the bytes really in the buffer.
  if (targetLength >= static_cast<int>(sizeof peerTarget)) targetLength = static_cast<int>(sizeof peerTarget) - 1;
  nickLength = CopyText(peerNick, sizeof peerNick, target ? target : "", createdLength);
  ownNickLength = std::snprintf(ownNick, sizeof ownNick, "%s", appConfig.fromname);
  registerForRelease(this);
  // The controls exist from the start: an engine thread may add lines before the window is
  // shown on the user-interface thread.
  controlsBuilt = 1;
  CreateControls();
}

CChatWindow::~CChatWindow() {
  if (registry) registry->remove(this);
}

void CChatWindow::CreateControls() {
  createCaptionButtons();
  CPanel* r = root.get();
  pin_ = std::make_unique<CMethodDelegate<CChatWindow>>(this, &CChatWindow::onPin);
  send_ = std::make_unique<CMethodDelegate<CChatWindow>>(this, &CChatWindow::onSend);
  splitter_ = std::make_unique<CMethodDelegate<CChatWindow>>(this, &CChatWindow::onSplitter);
  pinButton = new CStateButton(r, 32, 32, kPosFromRight, &skinImages[kSkinBtPin], pin_.get(), 4);
  pinButton->stateStep = 2;
  pinButton->stateCount = 2;
  muteButton = new CStateButton(r, 12, 32, kPosFromRight, &skinImages[kSkinBtMute], nullptr, 4);
  muteButton->stateStep = 2;
  muteButton->stateCount = 2;
  // State 0 of this button means sound: addLine and showRecord ask for the alert tone only then,
  // so a configuration without message alerts starts in state 1.
  if (appConfig.alertOnMsg == 0) muteButton->setIndex(1);
  titleField = new CEditBox(r, 0, 18, 32, kSizeRightFromParent, 52, 47, 512);
  // Inert and read-only; not limited to the lines that fit, as the strip is a little lower
  // than a line of our font.
  titleField->setOptions(kTvNoFocusSelect | kTvIgnoreMouse | kTvReadOnly);
  titleField->whiteBackground = 0;
  titleField->setText(peerTarget, targetLength);
  view = new CListView(r, 0, 12, 47, kSizeRightFromParent | kSizeBottomFromParent, 12, 86, &skinImages[kSkinFrame],
                       &skinImages[kSkinSlSmall], 8, 8, nullptr, nullptr, true);
  view->whiteBackground = 0;
  view->highlightSelection = 0;
  inputPanel = new CFramePanel(r, kPosFromBottom, 12, 80, kSizeRightFromParent | kSizeBottomFromParent, 12, 12, 8, 8,
                               &skinImages[kSkinFrame]);
  inputPanel->composite = 1;
  sendButton = new CTextButton(inputPanel, 8, -20, 25, 40, kPosFromRight | kPosHalfHeight, "", &skinImages[kSkinBtLUp],
                               &skinImages[kSkinBtLDown], 10, send_.get());
  sendButton->farEdge = 1;
  input = new CEditBox(inputPanel, 0, 9, 9, kSizeRightFromParent | kSizeBottomFromParent, 38, 9, 3072);
  input->attachScrollBar(&skinImages[kSkinSlSmall]);
  // 13 is the Enter key; it runs the same delegate as the send button.
  input->hotKeyCode = 13;
  input->hotKeyDelegate = send_.get();
  splitter = new CScrollBar(r, kPosFromRight, 6, 100, kSizeRightFromParent | kSizeBottomFromParent, 6, 80, false,
                            nullptr, splitter_.get());
  // The range has to be set first, as setValue changes nothing while it is 0. The end value 10000
  // matches the offsets 80 and 86 given to the input panel and the view above.
  splitter->setRange(10000);
  splitter->setValue(10000);
  // Without a thumb picture the bar would print its value; it only moves the border.
  splitter->whiteBackground = 0;
  splitter->thumbHidden = 1;
  input->setFocus();
}

int CChatWindow::CreateNativeWindow() {
  int r = CBaseWindow::CreateNativeWindow();
  if (hwnd) {
    DragAcceptFiles(hwnd, true);
    SetWindowText(hwnd, peerTarget);
  }
  return r;
}

void CChatWindow::onPin(intptr_t) {
  if (hwnd) SetWindowTopmost(hwnd, pinButton->stateIndex == 1);
}

// The field changes at once, but the caption and the redraw are left to a posted message, so a
// caller on an engine thread does not wait for them. An empty text keeps the old title.
void CChatWindow::applyTitle(const RecordText& t) {
  if (!t.length) return;
  titleField->setText(t.text, static_cast<int>(t.length));
  if (hwnd) PostMessage(hwnd, kWmChatTitle, 0, 0);
}

// Kind 1 is a line from the other side or a failure, which flashes the window and, unless muted,
// sounds the alert; kind 0 is the user's own line and does neither. After OnClose has taken the
// view away, lines are dropped.
void CChatWindow::addLine(int kind, const char* nick, int nickLen, const char* text, int length) {
  if (!view) return;
  char prefix[256];
  int n = FormatChatPrefix(prefix, sizeof prefix, nick, nickLen, appConfig.showTime != 0, appConfig.msgBelowNick != 0,
                           registry && registry->hooks.timeOfDay ? registry->hooks.timeOfDay() : 0);
  if (kind == 1) {
    if (muteButton->stateIndex == 0) {
      ++alerts;
      if (registry && registry->hooks.requestTone) registry->hooks.requestTone(kToneAlertOnce);
    }
    ++flashes;
    if (hwnd) PostMessage(hwnd, kWmChatFlash, 0, 0);
  }
  ChatTrace(kind == 1 ? "line 1" : "line 0", text ? text : "", text ? length : 0);
  view->append(new CTextItem(kind, prefix, n, text ? text : "", text ? length : 0), hwnd != 0, false);
}

void CChatWindow::showRecord(const ConversationRecord& n, bool isNew) {
  if (!view) return;
  auto merge = [&] {
    // The merged record outlives n, so the owner is set back to this window and the file session
    // and text are cleared; the next dial with this record then starts without those of the
    // received message.
    MergeOutcome o = MergeReceivedRecord(record, n);
    record.ownerWindow = this;
    record.fileSession = nullptr;
    record.text = nullptr;
    record.textLength = 0;
    if (o.nickChanged) nickLength = CopyText(peerNick, sizeof peerNick, n.peerName.text, static_cast<int>(n.peerName.length));
    if (o.titleChanged && o.titleText) applyTitle(*o.titleText);
  };
  if (n.fileSession) {
    // A file offer merges only into a new or still empty conversation; in a running one it just
    // adds its row. Text records below always merge.
    if (isNew || record.kind == kConversationEmpty) merge();
    auto* row = new CTransferItem(this, n.fileSession, false, n.text ? std::string(n.text, n.textLength).c_str() : "");
    n.fileSession->transferWindow = reinterpret_cast<uintptr_t>(this);
    view->append(row, hwnd != 0, false);
    if (muteButton->stateIndex == 0) {
      ++alerts;
      if (registry && registry->hooks.requestTone) registry->hooks.requestTone(kToneAlertOnce);
    }
    ++flashes;
    if (hwnd) PostMessage(hwnd, kWmChatFlash, 0, 0);
    return;
  }
  merge();
  // A failure line carries the name from its own record. Other lines use peerNick, which the merge
  // just before may have changed, so the merge must come first.
  if (n.kind == kConversationFailure)
    addLine(1, n.peerName.text, static_cast<int>(n.peerName.length), n.text, static_cast<int>(n.textLength));
  else
    addLine(1, peerNick, nickLength, n.text, static_cast<int>(n.textLength));
}

void CChatWindow::send() {
  int n = input->length();
  if (n <= 0 || n > 4096) return;
  // Keeps the text in a local copy that serves the dial, the shown line and the clearing of the
  // input. The record only borrows its pointer, which is why text and length are reset right after
  // the dial.
  std::string text(input->textData(), static_cast<size_t>(n));
  record.text = text.c_str();
  record.textLength = static_cast<uint32_t>(n);
  if (registry && registry->hooks.dial) registry->hooks.dial(peerTarget, kDialMessage, &record, this);
  record.text = nullptr;
  record.textLength = 0;
  addLine(0, ownNick, ownNickLength, text.c_str(), n);
  input->setText("", 0);
  input->repaint();
}

void CChatWindow::offerFile(const char* path) {
  CopyText(pathBuffer, sizeof pathBuffer, path, static_cast<int>(std::strlen(path)));
  void* r = registry && registry->hooks.dial ? registry->hooks.dial(peerTarget, kDialFile, &record, pathBuffer) : nullptr;
  // A null result means the offer was refused, and no row is added. Past this line registry needs
  // no further test, since only its hook can have given a non-null result.
  if (!r || !view) return;
  auto* t = static_cast<FileTransfer*>(r);
  // The engine shares the transfer's fields, so the window address is stored under the session
  // lock when that hook is present.
  auto attach = [&] { t->transferWindow = reinterpret_cast<uintptr_t>(this); };
  if (registry->hooks.underSessionLock) registry->hooks.underSessionLock(attach);
  else attach();
  view->append(new CTransferItem(this, t, true, pathBuffer), true, false);
}

void CChatWindow::dropFiles(uintptr_t drop) {
  // Index -1 asks for the number of files. The handle is released by DragFinish only after the
  // loop, because each path is still read from it.
  int count = DragQueryFile(drop, -1, nullptr, 0);
  for (int i = 0; i < count; ++i) {
    char path[260];
    if (DragQueryFile(drop, i, path, sizeof path) > 0) offerFile(path);
  }
  DragFinish(drop);
}

// Turns the splitter value into the border between view and input. With a root 300 high and a
// splitter at y 100, 120 high, v = 10000 gives y = 217, an input offset of 80 and a view margin of
// 86; v = 0 gives y = 103, 194 and 200. The two always differ by 6, a gap centred on y.
void CChatWindow::setSplitter(int v) {
  int h = root->height;
  int y = v * (splitter->height - 6) / 10000 + splitter->y + 3;
  inputPanel->yOffset = h - y - 3;
  view->bottomMargin = h - y + 3;
  // Only the two parts move: laying the whole root out again would move the splitter too,
  // and it reports its value on every layout.
  inputPanel->OnParentResize(root->width, root->height);
  view->OnParentResize(root->width, root->height);
  if (hwnd) Render();
}

intptr_t CChatWindow::WindowProc(Hwnd h, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kWmTransferRepaint:
      if (view) view->repaint();
      return 0;
    case kWmChatFlash:
      flash(false);
      return 0;
    case kWmChatTitle:
      if (hwnd) SetWindowText(hwnd, std::string(titleField->textData(), titleField->length()).c_str());
      Render();
      if (hwnd) {
        Rect area = inputPanel->drawnRect();
        InvalidateRect(hwnd, &area);
      }
      return 0;
    case kWmDropFiles:
      dropFiles(wparam);
      return 0;
    case kWmChar:
      // Typing anywhere in the window writes into the input box.
      if (wparam >= 32 && hasFocus && !input->has(kCsFocused)) input->setFocus();
      break;
    default:
      break;
  }
  return CBaseWindow::WindowProc(h, message, wparam, lparam);
}

void CChatWindow::Minimize() {
  if (hwnd) ShowWindow(hwnd, kSwMinimize);
}

// The order matters: the window leaves the registry first, so that it is no longer found there,
// and is marked for release last. The destructor calls remove again, so remove must accept a
// window that is already gone.
void CChatWindow::OnClose() {
  if (registry) registry->remove(this);
  Hide();
  if (view) {
    // Taking the view's lock waits for a thread still working under it, and view is null before
    // the lock is given up. The unlock must precede the delete, because the mutex is a member of
    // the view and may not be destroyed while held.
    std::unique_lock<std::recursive_mutex> g(view->lock);
    CListView* v = view;
    view = nullptr;
    g.unlock();
    delete v;
  }
  if (hwnd) DestroyWindow(hwnd);
  hwnd = 0;
  markForRelease(this);
}

// Nothing may use the window after this call.
void CChatWindow::Release() { delete this; }

}  // namespace zolu
