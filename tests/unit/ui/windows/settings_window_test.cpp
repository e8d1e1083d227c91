#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/tone_request.h"
#include "storage/app_config.h"
#include "storage/config_file.h"
#include "storage/host_defaults.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/windows/settings_window.h"
#include "own_windows_fixture.h"

namespace zolu::test {
namespace {

// The engine and shell as the settings window sees them, recording what it asks for.
struct FakePhone {
  bool online = false;
  // Set by a log-out request and cleared by the test itself; nothing here completes the log-out.
  bool loggingOut = false;
  // Reply to a question: 1 is Ok, 0 is Cancel.
  int answer = 1;
  std::vector<std::string> dialled, questions, urls;
  std::vector<int> tones;
  int saves = 0, registrarChanges = 0;
  std::vector<SoundDeviceRecord> captureDevices;
  std::string chosenDevice;
  // Optional; lets a test act on a popup at its start. It is looked up at the call, so it may be
  // set after the hooks are made.
  std::function<void(CPopupWindow*)> popup;

  SettingsHooks hooks(const std::string& configPath) {
    SettingsHooks h;
    h.answerOrDial = [this](const char* t) {
      dialled.push_back(t);
      // A log-out request leaves online as it is, so the window sees a phone that is online and
      // logging out at the same time.
      if (std::strcmp(t, "unG:") == 0) loggingOut = true;
    };
    h.online = [this] { return online; };
    h.loggingOut = [this] { return loggingOut; };
    h.requestTone = [this](int r) { tones.push_back(r); };
    h.ask = [this](Hwnd, const char* text) {
      questions.push_back(text);
      return answer;
    };
    // Counts the request and writes no file, so the tests look at appConfig for what was stored.
    h.saveConfig = [this] { return ++saves; };
    h.updateAutorun = [](bool) {};
    h.openUrl = [this](const char* u) {
      urls.push_back(u);
      return 0;
    };
    h.localAddress = [] { return std::string("127.0.0.5"); };
    // Playback devices are not modelled: their list is empty.
    h.devices = [this](bool capture) { return capture ? captureDevices : std::vector<SoundDeviceRecord>{}; };
    h.chooseDevice = [this](bool, const SoundDeviceRecord& r) { chosenDevice = r.name; };
    h.registrarChanged = [this] { ++registrarChanges; };
    h.popupStarted = [this](CPopupWindow* p) {
      if (popup) popup(p);
    };
    h.configPath = configPath;
    return h;
  }
};

class SettingsWindowTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    // Settings changed by an earlier test would otherwise still be in appConfig, such as another
    // SIP port.
    ResetConfigForStart();
    config_ = File("config.xml");
    LocalCodecList codecs{};
    // Whatever loading prints is caught and dropped. The capture must be ended below, since the
    // test library allows one at a time.
    testing::internal::CaptureStdout();
    LoadConfig(config_.c_str(), codecs);  // writes the first-start file with its melodies
    testing::internal::GetCapturedStdout();
    // Set after loading, which could overwrite them. A login name with an empty password would be
    // refused by Ok.
    std::snprintf(appConfig.loginname, sizeof appConfig.loginname, "alice");
    std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "secret");
  }
  void TearDown() override {
    if (CSettingsWindow* w = OpenedSettingsWindow()) w->OnClose();
    releaseAllWindows();
    WindowsTest::TearDown();
  }
  CSettingsWindow* open() {
    CSettingsWindow* w = OpenSettingsWindow(0, phone.hooks(config_));
    Pump();
    return w;
  }
  static std::string Text(CLabeledField* f) { return std::string(f->edit->textData(), f->edit->length()); }
  // Sends key down, character and key up per letter to the focused box, as a keyboard would. The
  // page holding the box should be selected first.
  static void Type(CEditBox* box, const char* text) {
    box->setFocus();
    for (const char* p = text; *p; ++p) {
      // Key codes of letters are those of the capitals: 'x' is 120 and goes as 88, while the
      // character message keeps 'x'.
      int key = *p >= 'a' && *p <= 'z' ? *p - 32 : *p;
      headless::Key(key, true);
      headless::Char(static_cast<uint8_t>(*p));
      headless::Key(key, false);
    }
    Pump();
  }
  FakePhone phone;
  std::string config_;
};

TEST_F(SettingsWindowTest, OpensOnInfoWithThePagesInOrder) {
  CSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  std::vector<std::string> titles;
  for (CListItem* i = w->pageList->firstItem; i; i = i->next) titles.emplace_back(i->GetText());
  EXPECT_EQ(titles, (std::vector<std::string>{"Login", "Server", "User", "Net config", "Ringing tone", "Chat",
                                              "Audio", "Misc", "Info"}));
  // Info is the last page in the list but the first one shown.
  EXPECT_EQ(w->shownPage, w->pages[CSettingsWindow::kInfo]);
  EXPECT_TRUE(w->pages[CSettingsWindow::kInfo]->has(kCsVisible));
  EXPECT_FALSE(w->pages[CSettingsWindow::kLogin]->has(kCsVisible));
  EXPECT_STREQ(w->addressLine->text, "My IP address is (127.0.0.5)");
  EXPECT_EQ(std::string(w->moreInfo->text), std::string("More info: ") + kDefaultWebHost);
  Click(w->hwnd, w->moreInfo);
  ASSERT_EQ(phone.urls.size(), 1u);
  EXPECT_EQ(phone.urls[0], std::string("https://") + kDefaultWebHost + "/?src=b&v=0.602b");
  Shot(w->hwnd, "settings_info");
  // Unlike the phone book, a second open returns the existing window and not null, so a test has
  // to close one window to get a fresh one.
  EXPECT_EQ(OpenSettingsWindow(0, phone.hooks(config_)), w) << "a second open focuses the first window";

  // Initial values.
  EXPECT_EQ(Text(w->loginName), "alice");
  EXPECT_EQ(Text(w->sipPort), "5060");
  EXPECT_EQ(Text(w->rtpPort), "16384");
  EXPECT_EQ(Text(w->registrar), kDefaultRegistrarHost);
  EXPECT_EQ(w->melodies->count(), 2);
  // Escape does what Cancel does.
  headless::Key(kVkEscape, true);
  headless::Key(kVkEscape, false);
  Pump();
  EXPECT_EQ(OpenedSettingsWindow(), nullptr);
  EXPECT_EQ(phone.saves, 0);
}

TEST_F(SettingsWindowTest, StoredPasswordNeverShows) {
  CSettingsWindow* w = open();
  ASSERT_NE(w, nullptr);
  // Eight characters stand for the six of "secret", so not even the length shows.
  EXPECT_EQ(Text(w->password), "x x x x ");
  EXPECT_TRUE(w->password->edit->options & kTvMasked);
  // Known text goes in first, so a copy that changed the clipboard in some way would be noticed.
  SetClipboardText("before", 6);
  w->password->selectAll();
  w->password->edit->copySelection();
  std::string clip;
  GetClipboardText(&clip);
  EXPECT_EQ(clip, "before") << "copying from the password field copies nothing";
  // Ok with the placeholder untouched keeps the password.
  ASSERT_EQ(w->apply(), 1);
  EXPECT_STREQ(appConfig.pwd, "secret");
}

struct CheckCase {
  const char* what;
  std::vector<std::pair<int, const char*>> fields;  // field index, text
  int failing;                                      // field index, or -1 when Ok passes
};

// Same order as the array of fields in the test below; changing one without the other puts texts
// into the wrong fields.
enum FieldIndex { kLoginF, kPasswordF, kScreenF, kPhoneF, kSipF, kRtpF, kNatF, kRegistrarF, kDomainF, kStunF };

TEST_F(SettingsWindowTest, ChecksInOrderSelectTheFailingField) {
  // Rows differ from the values the window opens with just in the fields they list. The row with
  // two bad fields shows the check order: RTP port before phone number, whichever order they were
  // typed in.
  const CheckCase cases[] = {
      {"empty password with a login name", {{kPasswordF, ""}}, kPasswordF},
      {"empty login and password", {{kLoginF, ""}, {kPasswordF, ""}}, -1},
      {"two-dot NAT address", {{kNatF, "10.0.1"}}, kNatF},
      {"dotted NAT address", {{kNatF, "10.0.0.1"}}, -1},
      {"number with plus and star", {{kPhoneF, "+123*"}}, -1},
      {"number with a hyphen", {{kPhoneF, "12-3"}}, kPhoneF},
      {"SIP port out of range", {{kSipF, "0"}}, kSipF},
      {"RTP port with a letter", {{kRtpF, "1a"}}, kRtpF},
      {"the first failure wins", {{kRtpF, "x"}, {kPhoneF, "-"}}, kRtpF},
      {"screen name with a space", {{kScreenF, "Ann Lee"}}, -1},
      {"screen name with @", {{kScreenF, "a@b"}}, kScreenF},
      {"login name with a space", {{kLoginF, "al ice"}}, kLoginF},
      {"password with a space", {{kPasswordF, "se cret"}}, kPasswordF},
      {"registrar with a port", {{kRegistrarF, "pbx.example.org:5070"}}, -1},
      {"registrar with a bad port", {{kRegistrarF, "pbx.example.org:70000"}}, kRegistrarF},
      {"registrar empty", {{kRegistrarF, ""}}, kRegistrarF},
      {"domain with a port", {{kDomainF, "example.org:5060"}}, kDomainF},
      {"STUN server empty", {{kStunF, ""}}, -1},
      {"STUN server with underscore", {{kStunF, "st_un"}}, kStunF},
  };
  for (const CheckCase& c : cases) {
    // A passing row stores what it typed, an empty login and password among them, so both are put
    // back before the next window reads them.
    std::snprintf(appConfig.loginname, sizeof appConfig.loginname, "alice");
    std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "secret");
    CSettingsWindow* w = open();
    ASSERT_NE(w, nullptr);
    CLabeledField* fields[] = {w->loginName, w->password, w->screenName, w->phoneNumber, w->sipPort,
                               w->rtpPort,   w->natAddress, w->registrar, w->sipDomain, w->stunServer};
    for (auto& [index, text] : c.fields) fields[index]->setText(text);
    // The counter runs on across the rows, so the change is compared and not the total.
    int saves = phone.saves;
    int result = w->apply();
    // Ok has closed the window on success, so the row ends here, before the checks that use its
    // fields.
    if (c.failing < 0) {
      EXPECT_EQ(result, 1) << c.what;
      EXPECT_EQ(phone.saves, saves + 1) << c.what;
      EXPECT_EQ(OpenedSettingsWindow(), nullptr) << c.what;
      continue;
    }
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(phone.saves, saves) << c.what;
    CLabeledField* f = fields[c.failing];
    EXPECT_TRUE(f->edit->has(kCsFocused)) << c.what;
    EXPECT_TRUE(w->shownPage->has(kCsVisible));
    bool onItsPage = false;
    // Walks up from the field to its page. The window opened on Info, so a match proves that the
    // failing check switched pages.
    for (CControl* p = f; p; p = p->parent) onItsPage |= p == w->shownPage;
    EXPECT_TRUE(onItsPage) << c.what;
    // The whole text is selected, ready to be typed over; for an empty field both sides are 0.
    EXPECT_EQ(f->edit->selectionEnd - f->edit->selectionStart, f->edit->length()) << c.what;
    // A refused Ok leaves the window open, and the next open() would return this one with its bad
    // text.
    w->OnClose();
  }
}

TEST_F(SettingsWindowTest, PortsAreStoredBelow65520Only) {
  CSettingsWindow* w = open();
  w->sipPort->setText("65530");
  w->rtpPort->setText("20000");
  ASSERT_EQ(w->apply(), 1);
  // 65530 is a valid port for the check, so Ok succeeds, yet it is not stored. The RTP port typed
  // with it, 20000, is dropped too and stays 16384.
  EXPECT_EQ(appConfig.sipport, 5060);
  EXPECT_EQ(appConfig.rtpport, 16384);
  w = open();
  w->sipPort->setText("5070");
  w->rtpPort->setText("20000");
  ASSERT_EQ(w->apply(), 1);
  EXPECT_EQ(appConfig.sipport, 5070);
  EXPECT_EQ(appConfig.rtpport, 20000);
}

TEST_F(SettingsWindowTest, ProtectedFieldsAskToLogOutWhileOnline) {
  phone.online = true;
  CSettingsWindow* w = open();
  w->selectPage(w->pages[CSettingsWindow::kLogin]);
  phone.answer = 0;
  Type(w->loginName->edit, "x");
  ASSERT_EQ(phone.questions.size(), 1u);
  // The two spaces before "online" belong to the text and have to match.
  EXPECT_NE(phone.questions[0].find("You may not change username and password settings while Zolu is  online."),
            std::string::npos);
  EXPECT_EQ(Text(w->loginName), "alice") << "Cancel restores the text";
  EXPECT_TRUE(phone.dialled.empty());

  phone.answer = 1;
  Type(w->loginName->edit, "x");
  EXPECT_EQ(phone.questions.size(), 2u);
  // Ok in the question asks for the log-out and lets the typed letter stand.
  EXPECT_EQ(phone.dialled, (std::vector<std::string>{"unG:"}));
  EXPECT_EQ(Text(w->loginName), "alicex");
  // Logging out now: further changes pass silently, also in the server fields.
  Type(w->loginName->edit, "y");
  w->selectPage(w->pages[CSettingsWindow::kServer]);
  Type(w->registrar->edit, "z");
  EXPECT_EQ(phone.questions.size(), 2u);

  // Both flags are cleared, so the silence that follows comes from being offline and not from a
  // log-out still under way.
  phone.online = false;
  phone.loggingOut = false;
  Type(w->sipDomain->edit, "q");
  EXPECT_EQ(phone.questions.size(), 2u) << "offline, nothing is asked";

  // The server fields ask too.
  phone.online = true;
  // With loggingOut false again, being online is enough to bring the question back.
  phone.answer = 0;
  Type(w->registrar->edit, "w");
  EXPECT_EQ(phone.questions.size(), 3u);
  // Cancel undoes the last edit alone: the "z" typed earlier stays and the "w" goes.
  EXPECT_EQ(Text(w->registrar), std::string(kDefaultRegistrarHost) + "z");
  // Tab moves between the fields of a page.
  w->selectPage(w->pages[CSettingsWindow::kLogin]);
  w->loginName->edit->setFocus();
  headless::Key(9, true);
  headless::Key(9, false);
  Pump();
  EXPECT_TRUE(w->password->edit->has(kCsFocused));
}

TEST_F(SettingsWindowTest, MelodyPreviewStopsOnPageSwitchAndClose) {
  CSettingsWindow* w = open();
  w->selectPage(w->pages[CSettingsWindow::kRinging]);
  Pump();
  Shot(w->hwnd, "settings_ringing");
  Click(w->hwnd, w->playButton);
  // The melody is reloaded before the ring is requested; the other way round the ring could start
  // with the old one.
  EXPECT_EQ(phone.tones, (std::vector<int>{kToneReloadMelody, kToneRing}));
  auto* selected = static_cast<CMelodyItem*>(w->melodies->selectedItem);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(std::string(appConfig.melody), selected->melody);
  Click(w->hwnd, w->playButton);
  EXPECT_EQ(phone.tones.back(), kToneStop) << "Play or Stop stops a playing preview";
  // Starts a preview again, so the page switch has something to stop. Clearing the record leaves
  // just the requests made by switching.
  Click(w->hwnd, w->playButton);
  phone.tones.clear();
  w->selectPage(w->pages[CSettingsWindow::kChat]);
  EXPECT_EQ(phone.tones, (std::vector<int>{kToneStop}));
  w->selectPage(w->pages[CSettingsWindow::kInfo]);
  EXPECT_EQ(phone.tones.size(), 1u) << "nothing to stop the second time";
}

TEST_F(SettingsWindowTest, CheckItemsTakeEffectAtOnceAndSurviveCancel) {
  appConfig.alertOnMsg = 0;
  appConfig.useStun = 1;
  CSettingsWindow* w = open();
  w->selectPage(w->pages[CSettingsWindow::kChat]);
  Pump();
  Click(w->hwnd, w->alert);
  // A checked alert is stored as 10, not as 1.
  EXPECT_EQ(appConfig.alertOnMsg, 10);
  w->selectPage(w->pages[CSettingsWindow::kNet]);
  Pump();
  // While STUN is in use the NAT address cannot be edited; unchecking the item opens the field at
  // once.
  EXPECT_TRUE(w->natAddress->edit->options & kTvReadOnly);
  Click(w->hwnd, w->detectNat);
  EXPECT_EQ(appConfig.useStun, 0);
  EXPECT_FALSE(w->natAddress->edit->options & kTvReadOnly);
  // Closes without Ok, so the values below can come from the clicks alone.
  w->OnClose();
  EXPECT_EQ(appConfig.alertOnMsg, 10);
  EXPECT_EQ(appConfig.useStun, 0);
}

// The fixed playout delay is a check item of the Audio page: it changes the setting at
// once, Ok writes it, and its line fits beside the page's other controls.
TEST_F(SettingsWindowTest, FixedPlayoutCheckOnTheAudioPage) {
  appConfig.playoutFixed = 0;
  CSettingsWindow* w = open();
  w->selectPage(w->pages[CSettingsWindow::kAudio]);
  Pump();
  ASSERT_NE(w->fixedPlayout, nullptr);
  EXPECT_TRUE(w->fixedPlayout->has(kCsVisible));
  EXPECT_EQ(w->fixedPlayout->checked, 0);
  Click(w->hwnd, w->fixedPlayout);
  EXPECT_EQ(w->fixedPlayout->checked, 1);
  EXPECT_EQ(appConfig.playoutFixed, 1);
  Shot(w->hwnd, "settings_audio_fixed_playout");
  ASSERT_EQ(w->apply(), 1);
  EXPECT_EQ(phone.saves, 1);
  EXPECT_EQ(appConfig.playoutFixed, 1);

  // Opened again it shows the setting; unchecked by key it goes back to adaptive, and that
  // stays even when the window is cancelled.
  w = open();
  w->selectPage(w->pages[CSettingsWindow::kAudio]);
  Pump();
  EXPECT_EQ(w->fixedPlayout->checked, 1);
  // Goes straight to the item, so it needs no keyboard focus.
  w->fixedPlayout->OnKey(kWmKeyDown, kVkReturn, 0);
  EXPECT_EQ(appConfig.playoutFixed, 0);
  w->OnClose();
  EXPECT_EQ(appConfig.playoutFixed, 0);

  w = open();
  w->selectPage(w->pages[CSettingsWindow::kAudio]);
  Pump();
  CCheckItem* item = w->fixedPlayout;
  auto rect = [](CControl* c) { return Rect{c->absX, c->absY, c->absX + c->width, c->absY + c->height}; };
  // Rectangles that merely touch do not overlap: with one ending at x = 10 and the next starting
  // there, 10 < 10 is false.
  auto overlap = [](Rect a, Rect b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; };
  Rect page = rect(w->pages[CSettingsWindow::kAudio]);
  Rect r = rect(item);
  EXPECT_TRUE(r.left >= page.left && r.top >= page.top && r.right <= page.right && r.bottom <= page.bottom);
  for (CControl* other : std::initializer_list<CControl*>{w->audioInput, w->audioOutput, w->testAudio})
    EXPECT_FALSE(overlap(r, rect(other)));
  Font* font = item->inheritedFont() ? item->inheritedFont() : appFonts[1];  // the window's own font
  ASSERT_NE(font, nullptr);
  // The label has to fit on one line in the item's width less 15: an item 200 wide has room for
  // 185.
  EXPECT_LE(font->TextWidth(item->text, item->textLength), item->width - 15) << "the label is cut or wrapped";
  EXPECT_GE(item->height, 14);
}

TEST_F(SettingsWindowTest, ServerFieldsAreStoredByOk) {
  CSettingsWindow* w = open();
  w->selectPage(w->pages[CSettingsWindow::kServer]);
  Pump();
  Shot(w->hwnd, "settings_server");
  w->registrar->setText("127.0.0.1:5999");
  w->sipDomain->setText("example.org");
  ASSERT_EQ(w->apply(), 1);
  EXPECT_STREQ(appConfig.ownRegistrar, "127.0.0.1:5999");
  // The typed host goes both to the user's own setting and to the one in use.
  EXPECT_STREQ(appConfig.registrarHost, "127.0.0.1:5999");
  EXPECT_STREQ(appConfig.sipDomain, "example.org");
  EXPECT_STREQ(appConfig.ownStunServer, kDefaultStunServer) << "an untouched field stays as it was";
  // Registrar and domain both changed, but the engine is told once.
  EXPECT_EQ(phone.registrarChanges, 1);
  EXPECT_EQ(phone.dialled, (std::vector<std::string>{"reG:"})) << "automatic log-in while offline";

  // A host given on the command line is shown, and kept out of the file while untouched.
  appConfig.hostsFromCommandLine = kHostStun;
  std::snprintf(appConfig.stunServer, sizeof appConfig.stunServer, "127.0.0.9");
  w = open();
  EXPECT_EQ(Text(w->stunServer), "127.0.0.9");
  ASSERT_EQ(w->apply(), 1);
  EXPECT_STREQ(appConfig.ownStunServer, kDefaultStunServer);
}

TEST_F(SettingsWindowTest, DeviceChoiceListsTheDevicesWithTheCurrentOneSelected) {
  SoundDeviceRecord a{}, b{};
  std::snprintf(a.name, sizeof a.name, "Microphone A");
  std::snprintf(b.name, sizeof b.name, "Microphone B");
  a.guid[0] = 1;
  b.guid[0] = 2;
  phone.captureDevices = {a, b};
  // The window takes the current device from this global, which is what gets the first line
  // preselected.
  captureRecord = a;
  std::vector<std::string> listed;
  std::string preselected;
  // Runs inside the click on the choose button below, so the locals captured by reference are
  // still alive.
  phone.popup = [&](CPopupWindow* p) {
    auto* popup = static_cast<CDevicePopup*>(p);
    for (CListItem* i = popup->list->firstItem; i; i = i->next) listed.emplace_back(i->GetText());
    preselected = popup->list->selectedItem ? popup->list->selectedItem->GetText() : "";
    // A click on the second line.
    int x = popup->list->absX + 20, y = popup->list->absY + 2 + 16 + 8;
    headless::MouseAt(popup->hwnd, kWmLButtonDown, x, y);
    headless::MouseAt(popup->hwnd, kWmLButtonUp, x, y);
  };
  CSettingsWindow* w = open();
  w->selectPage(w->pages[CSettingsWindow::kAudio]);
  Pump();
  Click(w->hwnd, w->audioInput->chooseButton);
  EXPECT_EQ(listed, (std::vector<std::string>{"Microphone A", "Microphone B"}));
  EXPECT_EQ(preselected, "Microphone A");
  // The choice reaches the hook and the field straight from the popup, without Ok in the settings
  // window.
  EXPECT_EQ(phone.chosenDevice, "Microphone B");
  EXPECT_EQ(Text(w->audioInput), "Microphone B");
  Click(w->hwnd, w->testAudio);
  EXPECT_EQ(phone.dialled.back(), "test");
}

}  // namespace
}  // namespace zolu::test
