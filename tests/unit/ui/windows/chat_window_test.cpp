/*
 * Runs the chat windows and their registry against a fake engine. FakeEngine supplies the hooks
 * through which the windows dial, answer, hang up, ask for tones and read the time, and it logs
 * those calls for the tests to compare. Records go in through the registry, which picks an open
 * window or makes a new one, and the outcome is read back from list lines, row fields and the
 * logs. Closing a window can hang up transfers through the hooks, so the fixture closes windows
 * while the registry and the engine still exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/call_session.h"
#include "engine/file_transfer_record.h"
#include "media/tone_request.h"
#include "sip/call_control.h"
#include "storage/app_config.h"
#include "storage/config_file.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/windows/chat_registry.h"
#include "ui/windows/chat_window.h"
#include "ui/windows/transfer_item.h"
#include "own_windows_fixture.h"

namespace zolu::test {
namespace {

TEST(ChatPrefix, TimeAndNickPlacement) {
  struct Case {
    bool showTime, nickAbove;
    const char* prefix;
  } cases[] = {
      {true, true, "   09:05:07  bob: \r\n"},
      {true, false, "09:05:07  bob: "},
      {false, true, "   bob: \r\n"},
      {false, false, "bob: "},
  };
  for (const Case& c : cases) {
    char out[256];
    // The time is given in seconds since midnight: 9 * 3600 + 5 * 60 + 7 = 32707 must print as
    // 09:05:07.
    int n = FormatChatPrefix(out, sizeof out, "bob", 3, c.showTime, c.nickAbove, 9 * 3600 + 5 * 60 + 7);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.prefix) << c.showTime << c.nickAbove;
  }
  // A nick too long for the buffer is cut; the prefix still ends as it must.
  std::string longNick(400, 'n');
  char out[256];
  int n = FormatChatPrefix(out, sizeof out, longNick.data(), 400, true, true, 0);
  // The result is the length without the terminator, so a 256-byte buffer holds at most 255. The
  // 400-character nick gives way to keep the closing colon and line break whole.
  EXPECT_EQ(n, 255);
  EXPECT_EQ(std::string(out + n - 4, 4), ": \r\n");
}

// The engine as the chat windows see it.
struct FakeEngine {
  struct Dialled {
    std::string target;
    int kind;
    std::string text;
    void* extra;
  };
  std::vector<Dialled> dialled;
  std::vector<int> tones;
  std::vector<CallSession*> answered, hungUp;
  // Slot i of transfers is paired with slot i of sessions. Slots are handed out in order and not
  // reused, so the pairing tells a test which row a hang-up came from.
  CallSession sessions[4]{};
  FileTransfer transfers[4]{};
  int offers = 0;
  uint32_t now = 1000;
  std::string host;

  // The lambdas hold this, so the FakeEngine must stay where it is and outlive whatever keeps the
  // hooks. ChatWindowTest declares engine ahead of registry for that reason: members are destroyed
  // in reverse order.
  ChatEngineHooks hooks() {
    ChatEngineHooks h;
    h.dial = [this](const char* target, int kind, ConversationRecord* r, void* extra) -> void* {
      // The text is copied by its stated length, because the log is read after the call has
      // returned. A null record or null text is logged as an empty string.
      dialled.push_back({target, kind, r && r->text ? std::string(r->text, r->textLength) : "", extra});
      // Anything but a file gets its own record back as the result, which is non-null whenever a
      // record was passed.
      if (kind != kDialFile) return r;
      // Four slots exist, so a fifth file is refused with null.
      if (offers >= 4) return nullptr;
      FileTransfer& t = transfers[offers];
      t.session = &sessions[offers];
      t.fileSize = 4096;
      // For a file, extra is the path as a C string; for a message it is the sending window, so
      // this cast is valid only below the kind check.
      std::snprintf(t.fileName, sizeof t.fileName, "%s", static_cast<const char*>(extra));
      ++offers;
      return &t;
    };
    h.answer = [this](CallSession* s) { answered.push_back(s); };
    h.hangUp = [this](CallSession* s) { hungUp.push_back(s); };
    h.requestTone = [this](int r) { tones.push_back(r); };
    h.registeredHost = [this] { return host; };
    h.now = [this] { return now; };
    h.timeOfDay = [] { return 12 * 3600; };
    return h;
  }
};

// Builds a received message from a zeroed record, which leaves the owner window and the file
// session null. The text is not copied, so the caller's string must outlive the record; the tests
// pass literals. The source address keeps its first octet in the low byte: 0x0100007F is
// 127.0.0.1.
ConversationRecord Received(const char* callId, const char* peerUri, uint32_t source, const char* text) {
  ConversationRecord r;
  std::memset(&r, 0, sizeof r);
  r.kind = kConversationReceived;
  SetRecordText(r.callId, callId, static_cast<int>(std::strlen(callId)));
  SetRecordText(r.peerUri, peerUri, static_cast<int>(std::strlen(peerUri)));
  // The name is the same for each peer, which is why a line from carol also begins with "Bob: ".
  SetRecordText(r.peerName, "Bob", 3);
  r.sourceAddr = source;
  r.sourcePort = 5062;
  r.text = text;
  r.textLength = static_cast<uint32_t>(std::strlen(text));
  return r;
}

class ChatWindowTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    ResetConfigForStart();
    // With no time and the message beside the nick, a line is plain "nick: text", which the
    // expected strings rely on.
    appConfig.showTime = 0;
    appConfig.msgBelowNick = 0;
    appConfig.alertOnMsg = 10;
    std::snprintf(appConfig.fromname, sizeof appConfig.fromname, "Ann");
    registry = std::make_unique<CChatRegistry>(0, engine.hooks());
  }
  void TearDown() override {
    // Windows are closed and released first, while the registry and its hooks can still be called;
    // only then does the registry go.
    registry->closeAll();
    releaseAllWindows();
    registry.reset();
    WindowsTest::TearDown();
  }
  // Takes the record by value, so the registry is given a pointer to a copy that ends with this
  // call.
  void deliver(ConversationRecord r, const char* peer) {
    registry->deliver(&r, peer, static_cast<int>(std::strlen(peer)));
  }
  // Walks the list from its first item, so the oldest line comes first.
  static std::vector<std::string> Lines(CChatWindow* w) {
    std::vector<std::string> out;
    for (CListItem* i = w->view->firstItem; i; i = i->next) out.emplace_back(i->GetText(), i->GetTextLength());
    return out;
  }
  FakeEngine engine;
  std::unique_ptr<CChatRegistry> registry;
};

using Strings = std::vector<std::string>;

TEST_F(ChatWindowTest, DeliveredRecordsFindTheirWindow) {
  deliver(Received("c1", "sip:bob@127.0.0.1:5062", 0x0100007F, "hello"), "sip:bob@127.0.0.1:5062");
  ASSERT_EQ(registry->count(), 1);
  CChatWindow* bob = registry->first;
  deliver(Received("c1", "sip:bob@127.0.0.1:5062", 0x0100007F, "again"), "sip:bob@127.0.0.1:5062");
  EXPECT_EQ(registry->count(), 1) << "same Call-ID, same window";
  EXPECT_EQ(Lines(bob), (Strings{"Bob: hello", "Bob: again"}));
  EXPECT_EQ(std::string(bob->titleField->textData(), bob->titleField->length()), "sip:bob@127.0.0.1:5062");
  // Two messages, two alerts: the second one sounds as well although its window is already open.
  EXPECT_EQ(engine.tones, (std::vector<int>{kToneAlertOnce, kToneAlertOnce}));

  // A window opened for another peer and not used yet does not take Bob's messages.
  CChatWindow* carol = registry->create("carol", 5);
  deliver(Received("c1", "sip:bob@127.0.0.1:5062", 0x0100007F, "third"), "sip:bob@127.0.0.1:5062");
  EXPECT_EQ(carol->view->count(), 0);
  EXPECT_EQ(bob->view->count(), 3);
  // The Call-ID c9 is new, so the peer has to decide: the unused window created for "carol" takes
  // the message and the count stays at 2.
  deliver(Received("c9", "sip:carol@127.0.0.3", 0x0300007F, "hi Ann"), "sip:carol@127.0.0.3");
  EXPECT_EQ(Lines(carol), (Strings{"Bob: hi Ann"}));
  EXPECT_EQ(registry->count(), 2);

  // Bob's window closed: his next message opens a new one.
  bob->OnClose();
  EXPECT_FALSE(registry->contains(bob));
  deliver(Received("c1", "sip:bob@127.0.0.1:5062", 0x0100007F, "anyone?"), "sip:bob@127.0.0.1:5062");
  // Carol's window and the new one; the new window stands at the head of the registry.
  ASSERT_EQ(registry->count(), 2);
  EXPECT_EQ(Lines(registry->first), (Strings{"Bob: anyone?"}));

  // A failure notice for a message sent from a window closed since opens a window named by it.
  CChatWindow* sender = registry->create("dave", 4);
  sender->OnClose();
  ConversationRecord notice;
  std::memset(&notice, 0, sizeof notice);
  notice.kind = kConversationFailure;
  // The owner is a window that has already been closed, so the registry must not deliver to it
  // just because the pointer is set.
  notice.ownerWindow = sender;
  SetRecordText(notice.peerName, "Cannot deliver a message. Reason: Not Found", 43);
  SetRecordText(notice.peerUri, "dave", 4);
  notice.text = "lost words";
  notice.textLength = 10;
  // The length 32 ends the peer text just before the colon, so the window is named by the notice
  // without its "Not Found" part.
  registry->deliver(&notice, "Cannot deliver a message. Reason", 32);
  ASSERT_EQ(registry->count(), 3);
  CChatWindow* named = registry->first;
  EXPECT_STREQ(named->peerTarget, "Cannot deliver a message. Reason");
  // The whole notice stands where the nick would, followed by ": " and the text that was not
  // delivered.
  EXPECT_EQ(Lines(named), (Strings{"Cannot deliver a message. Reason: Not Found: lost words"}));

  // The notice for a window still open goes there.
  notice.ownerWindow = carol;
  registry->deliver(&notice, "Cannot deliver a message. Reason", 32);
  EXPECT_EQ(carol->view->count(), 2);
  registry->forceReplyTo(carol);
  EXPECT_EQ(carol->record.route, -1);

  // While closing, nothing is delivered.
  registry->closeAll();
  // TearDown calls closeAll again after this, so a second call on an empty registry has to be
  // harmless.
  deliver(Received("c5", "sip:eve@127.0.0.5", 0x0500007F, "late"), "sip:eve@127.0.0.5");
  EXPECT_EQ(registry->count(), 0);
}

TEST_F(ChatWindowTest, FindMatchesTheCreationTextAfterTheHostWasAdded) {
  engine.host = "127.0.0.1:5070";
  CChatWindow* w = registry->create("123", 3);
  EXPECT_STREQ(w->peerTarget, "123@127.0.0.1:5070");
  // The window is found by the text it was created with, not by the target that had the host
  // added. The match is on the whole text, so "12" does not find "123".
  EXPECT_EQ(registry->find("123"), w);
  EXPECT_EQ(registry->find("12"), nullptr);
  CChatWindow* named = registry->create("sip:bob@x", 9);
  EXPECT_STREQ(named->peerTarget, "sip:bob@x") << "only a bare number gets the host";
}

TEST_F(ChatWindowTest, SendingTypingAndMute) {
  appConfig.showTime = 1;
  CChatWindow* w = registry->create("dc:127.0.0.1:5062", 17);
  w->show(kSwShowNormal);
  Pump();
  // Typing elsewhere in the window lands in the input box; return sends.
  w->titleField->setFocus();
  for (char c : std::string("hi there")) {
    // Key events carry the upper-case code of a letter, so 'h' (104) goes out as 72, while the
    // character event between press and release carries the letter as typed.
    headless::Key(c >= 'a' && c <= 'z' ? c - 32 : c, true);
    headless::Char(static_cast<uint8_t>(c));
    headless::Key(c >= 'a' && c <= 'z' ? c - 32 : c, false);
  }
  headless::Key(kVkReturn, true);
  headless::Key(kVkReturn, false);
  Pump();
  ASSERT_EQ(engine.dialled.size(), 1u);
  EXPECT_EQ(engine.dialled[0].target, "dc:127.0.0.1:5062");
  EXPECT_EQ(engine.dialled[0].kind, kDialMessage);
  EXPECT_EQ(engine.dialled[0].text, "hi there");
  EXPECT_EQ(engine.dialled[0].extra, w);
  EXPECT_EQ(Lines(w), (Strings{"12:00:00  Ann: hi there"}));
  EXPECT_EQ(w->input->length(), 0);
  // Empty input: nothing sent, nothing shown.
  w->send();
  EXPECT_EQ(engine.dialled.size(), 1u);
  EXPECT_EQ(w->view->count(), 1);
  EXPECT_TRUE(engine.tones.empty()) << "own lines make no sound";

  // Muted: the caption still flashes, no sound.
  int flashes = headless::FlashCount(w->hwnd);
  Click(w->hwnd, w->muteButton);
  EXPECT_EQ(w->muteButton->stateIndex, 1);
  deliver(Received("c1", "sip:x@127.0.0.1:5062", 0x0100007F, "psst"), "sip:x@127.0.0.1:5062");
  Pump();
  EXPECT_TRUE(engine.tones.empty());
  EXPECT_GT(headless::FlashCount(w->hwnd), flashes);
  Click(w->hwnd, w->pinButton);
  EXPECT_TRUE(headless::IsTopmost(w->hwnd));
  Shot(w->hwnd, "chat");
}

TEST_F(ChatWindowTest, DroppedFilesBecomeTransferRows) {
  CChatWindow* w = registry->create("dc:127.0.0.1:5062", 17);
  w->show(kSwShowNormal);
  Pump();
  std::vector<std::string> paths = {File("a.txt"), File("b.txt"), File("c.txt")};
  ASSERT_EQ(headless::DropFiles(w->hwnd, paths, 50, 100), 0);
  Pump();
  ASSERT_EQ(engine.dialled.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(engine.dialled[i].kind, kDialFile);
    EXPECT_EQ(engine.transfers[i].transferWindow, reinterpret_cast<uintptr_t>(w));
    // Bit 0 of rowLink is set while a row is attached to the transfer; closing the window clears
    // it again.
    EXPECT_EQ(engine.transfers[i].rowLink & 1, 1u);
  }
  EXPECT_EQ(w->view->count(), 3);
  auto* row = static_cast<CTransferItem*>(w->view->firstItem);
  EXPECT_EQ(row->acceptButton, nullptr) << "the sending side has no accept button";
  EXPECT_EQ(row->cancelButton->xOffset, 5);
  // Cancel ends the transfer with its end text.
  row->onCancel(0);
  EXPECT_EQ(engine.hungUp, (std::vector<CallSession*>{&engine.sessions[0]}));
  row->refresh();
  // The fake hangUp only logs the session and leaves the transfer alone, so the end text has to
  // come from the row's own cancel.
  EXPECT_EQ(std::string(row->text), "File transfer cancelled: " + paths[0]);
  // Closing the window ends the transfers still running.
  w->OnClose();
  // One hang-up from the cancel and two from closing; the cancelled transfer is not hung up a
  // second time.
  EXPECT_EQ(engine.hungUp.size(), 3u);
  EXPECT_EQ(engine.transfers[1].rowLink & 1, 0u);
}

TEST_F(ChatWindowTest, TransferRowTexts) {
  FileTransfer t{};
  CallSession s{};
  t.session = &s;
  t.fileSize = 20 * 1024;
  ConversationRecord offer = Received("c1", "sip:bob@127.0.0.1:5062", 0x0100007F, "photo.jpg");
  // The file session is what turns the record into an offer; its text is then the file name.
  offer.fileSession = &t;
  registry->deliver(&offer, "sip:bob@127.0.0.1:5062", 22);
  ASSERT_EQ(registry->count(), 1);
  CChatWindow* w = registry->first;
  w->show(kSwShowNormal);
  Pump();
  auto* row = static_cast<CTransferItem*>(w->view->firstItem);
  ASSERT_NE(row->acceptButton, nullptr);
  EXPECT_EQ(row->cancelButton->xOffset, 75);
  EXPECT_EQ(t.transferWindow, reinterpret_cast<uintptr_t>(w));
  EXPECT_EQ(engine.tones, (std::vector<int>{kToneAlertOnce})) << "an offer alerts";

  Click(w->hwnd, row->acceptButton);
  EXPECT_EQ(engine.answered, (std::vector<CallSession*>{&s}));
  EXPECT_FALSE(row->acceptButton->has(kCsVisible));

  t.bytes = 8 * 1024;
  registry->repaintTransferRow(reinterpret_cast<uintptr_t>(w));
  Pump();
  // The row shows what is left: 20 KB less 8 KB is 12 KB.
  EXPECT_STREQ(row->text, "12 KB photo.jpg");
  EXPECT_GT(row->progressWidth, 0);

  struct EndCase {
    const char* endText;
    bool complete;
    const char* row;
  } ends[] = {{"File received", true, "File received, 5 sec: photo.jpg"},
              {"Cannot receive file", false, "Cannot receive file: photo.jpg"}};
  for (const EndCase& e : ends) {
    FileTransfer u{};
    CallSession us{};
    u.session = &us;
    u.fileSize = 100;
    // The fake clock stands at 1000, so a start at 995 gives the 5 seconds in the finished row's
    // text.
    u.startTime = engine.now - 5;
    CTransferItem item(w, &u, false, "photo.jpg");
    item.refresh();
    // 100 bytes are less than one whole KB and show as 0.
    EXPECT_STREQ(item.text, "0 KB photo.jpg");
    u.failureText = e.endText;
    u.stateFlags = e.complete ? static_cast<uint32_t>(kTransferComplete) : 0u;
    // Bit 1 of rowLink marks the end. The end text and the flags are filled in before it, so that
    // refresh finds them ready; failureText carries the text of a success too.
    u.rowLink |= 2;
    item.refresh();
    EXPECT_STREQ(item.text, e.row);
    EXPECT_EQ(item.active, 0);
    EXPECT_FALSE(item.cancelButton->has(kCsVisible));
    // The row must let go of the transfer once it has ended, as the slot may be gone or reused
    // afterwards.
    EXPECT_EQ(item.transfer, nullptr);
  }
  // A slot released before the row saw the end: the row ends anyway.
  FileTransfer gone{};
  CallSession gs{};
  gone.session = &gs;
  gone.fileSize = 100;
  CTransferItem sent(w, &gone, true, "/tmp/x.bin");
  // Zeroing the slot takes away the link bits, the session and the end text, so the row has to
  // supply its own failure text for the sending side.
  std::memset(static_cast<void*>(&gone), 0, sizeof gone);
  sent.refresh();
  EXPECT_STREQ(sent.text, "Cannot send file: /tmp/x.bin");
  EXPECT_EQ(sent.active, 0);
}

}  // namespace
}  // namespace zolu::test
