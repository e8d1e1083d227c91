#include "ui/windows/settings_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conductor/engine_control.h"
#include "conductor/settings_change.h"
#include "engine/phone_engine.h"
#include "media/tone_request.h"
#include "platform/gfx/text.h"
#include "platform/shell/opener.h"
#include "sip/call_control.h"
#include "sip/registration.h"
#include "storage/app_config.h"
#include "storage/config_file.h"
#include "storage/phone_book.h"
#include "storage/xml_reader.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/toolkit/message_window.h"
#include "ui/toolkit/skin_images.h"
#include "ui/windows/settings_checks.h"
#include "ui/windows/shell.h"

namespace zolu {
namespace {

// Stands in the password field for a stored password. It holds spaces, which the password check
// refuses, so no acceptable password can be mistaken for it.
constexpr char kPasswordPlaceholder[] = "x x x x ";
constexpr char kLogoutQuestion[] =
    "Info\n  You may not change username and password settings while Zolu is  online.\n Do you want to logout?";

// The window now open, or null. It does not own the object: deletion comes through the deferred
// release.
CSettingsWindow* g_open = nullptr;

SkinWindowSpec SettingsSpec(Hwnd mainWindow) {
  SkinWindowSpec s;
  s.title = "Zolu-Config";
  s.width = 310;
  s.height = 219;
  s.owner = mainWindow;
  s.titleBar = &skinImages[kSkinTopBar];
  s.framePicture = &skinImages[kSkinBase];
  s.captionFlags = 0;
  s.creationFlags = 12;
  Rect work = GetWorkArea();
  Rect main{0, 0, 0, 0};
  if (mainWindow) GetWindowRect(mainWindow, &main);
  // Centres the window under the main one; 155 is half of the width 310. A main window at left 600
  // and 200 wide gives 600 + 100 - 155 = 545. The clamp to 0 comes last, so the left edge stays on
  // screen even if the work area is narrower than the window.
  int x = main.left + main.width() / 2 - 155;
  if (x > work.width() - 310) x = work.width() - 310;
  if (x < 0) x = 0;
  s.x = x;
  // Opens above the main window when there is less room below it than above, otherwise directly
  // below. With a work height of 1040, a main window from 700 to 1000 leaves 40 below, so y is 700
  // - 219 = 481. Without a main window the zero rectangle gives y = 0.
  s.y = work.height() - main.bottom < main.top ? main.top - 219 : main.bottom;
  return s;
}

void PaintSingleLine(Dc& dc, const char* text, int length, int left, int top, int right, int bottom, int offset) {
  Rect r{left + 2, top, right, bottom};
  DrawText(dc, text, length, &r, offset < 0 ? 0x1028 : 0x1020);
}

CCheckItem* Check(CControl* page, int anchors, int x, int y, int sizeAnchors, int right, int bottom, const char* text,
                  CDelegate* d, int checked) {
  auto* c = new CCheckItem(page, anchors, x, y, sizeAnchors, right, bottom, text, d, 0);
  c->checkStyle = 1;
  // Reduced to 0 or 1 because a setting may hold another value for "on", such as the 10 that
  // onCheck stores in alertOnMsg.
  c->checked = checked ? 1 : 0;
  return c;
}

CLabeledField* Field(CControl* page, int anchors, int x, int y, int sizeAnchors, int right, int bottom,
                     const char* label, int capacity, const char* text) {
  auto* f = new CLabeledField(page, anchors, x, y, sizeAnchors, right, bottom, label, 14, kLabelOnTop, capacity);
  f->setText(text);
  return f;
}

// A port as the field shows it: only when its digits fit the five places.
std::string PortText(int port) {
  char text[16];
  // A negative port turns into a ten-digit unsigned number, so it is shown as an empty field,
  // which then fails the port check until the user fills it.
  int n = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(port));
  return n <= 5 ? text : "";
}

// Field capacities keep the texts short; a longer one is cut to the setting.
template <size_t N>
void Store(char (&setting)[N], const char* text) {
  // One place is kept for the terminator: a setting of 64 bytes takes at most 63 characters.
  size_t n = strnlen(text, N - 1);
  std::memcpy(setting, text, n);
  setting[n] = 0;
}

int AskWithBox(Hwnd owner, const char* text) {
  CMessageWindow box(owner, text, kMessageOkCancel);
  return box.runModal() == 1 ? 1 : 0;
}

}  // namespace

SettingsHooks DefaultSettingsHooks() {
  SettingsHooks h;
  h.answerOrDial = [](const char* text) { AnswerOrDial(text, kDialCall, nullptr, nullptr); };
  h.online = [] {
    Guard lock(sessionLock);
    return IsRegistered() || (engine.registrationFlags & kRegFirstLogin) != 0;
  };
  h.loggingOut = [] {
    Guard lock(sessionLock);
    return (engine.registrationFlags & kRegLoggingOut) != 0;
  };
  h.requestTone = RequestTone;
  h.ask = AskWithBox;
  h.saveConfig = [] { return SaveConfig(ConfigPath()); };
  h.updateAutorun = [](bool on) {
    if (shellHooks.updateAutorunShortcut) shellHooks.updateAutorunShortcut(on);
  };
  h.openUrl = [](const char* url) { return OpenUrl(url, static_cast<int>(std::strlen(url))); };
  h.localAddress = [] {
    Guard lock(sessionLock);
    return std::string(engine.localIpText.text ? engine.localIpText.text : "", engine.localIpText.length);
  };
  h.devices = [](bool capture) {
    std::vector<SoundDeviceRecord> out;
    for (const SoundDeviceNode* n = SoundDeviceList(capture); n; n = n->next) out.push_back(n->record);
    return out;
  };
  h.chooseDevice = [](bool capture, const SoundDeviceRecord& r) {
    TakeSoundDevice(capture, r);
    RequestDeviceChange();
  };
  h.sipPortChanged = RequestSipPortChange;
  h.registrarChanged = [] {
    Guard lock(sessionLock);
    ResetRegistrarHost();
  };
  h.configPath = ConfigPath() ? ConfigPath() : "";
  return h;
}

// Every page fills the same panel and adds its own entry to the list, so the order in which pages
// are constructed is the order the user sees.
CSettingsPage::CSettingsPage(CControl* pagePanel, CListView* pageList, const char* title)
    : CPanel(pagePanel, 0, 0, 0, kSizeRightFromParent | kSizeBottomFromParent, 0, 0) {
  pageList->append(new CPageEntry(title, this), false, false);
}

CPageEntry::CPageEntry(const char* t, CSettingsPage* p) : page(p) {
  height = 16;
  // Titles must fit the buffer, because snprintf returns the length of the whole source text and
  // that becomes the length to paint.
  length = std::snprintf(title, sizeof title, "%s", t);
}

void CPageEntry::Paint(Dc& dc, int left, int top, int right, int bottom, int, int offset) {
  PaintSingleLine(dc, title, length, left, top, right, bottom, offset);
}

// Both texts are copied by length, so the item stays valid after loadMelodies frees the XML tree
// they came from.
CMelodyItem::CMelodyItem(const char* n, int nameLength, const char* m, int melodyLength)
    : name(n, static_cast<size_t>(nameLength)), melody(m, static_cast<size_t>(melodyLength)) {
  height = 16;
}

void CMelodyItem::Paint(Dc& dc, int left, int top, int right, int bottom, int, int offset) {
  PaintSingleLine(dc, name.data(), static_cast<int>(name.size()), left, top, right, bottom, offset);
}

// Bounded by the array size, so a name that fills the whole array is not read past its end.
int CDeviceItem::GetTextLength() { return static_cast<int>(strnlen(record.name, sizeof record.name)); }

void CDeviceItem::Paint(Dc& dc, int left, int top, int right, int bottom, int, int offset) {
  PaintSingleLine(dc, record.name, GetTextLength(), left, top, right, bottom, offset);
}

// The height of 100 is provisional; CreateControls sets the real one once the devices are listed.
CDevicePopup::CDevicePopup(CSettingsWindow* owner, int x_, int y_, int w, bool capture_)
    : CPopupWindow(owner->hwnd, 0, 0, w, 100, &skinImages[kSkinTFrame]), settings(owner), capture(capture_) {
  x = initialX = x_;
  y = initialY = y_;
  windowBrush = &lightBrush;
}

void CDevicePopup::CreateControls() {
  root->brush = &lightBrush;
  select_ = std::make_unique<CMethodDelegate<CDevicePopup>>(this, &CDevicePopup::onSelect);
  list = new CListView(root.get(), 0, 4, 4, kSizeRightFromParent | kSizeBottomFromParent, 4, 4, nullptr,
                       &skinImages[kSkinSlSmall], 2, 2, nullptr, select_.get(), true);
  // While this is set, onSelect ignores reports from the list, so filling it cannot count as a
  // choice and end the modal run.
  filling = 1;
  const SoundDeviceRecord& current = capture ? captureRecord : playbackRecord;
  CListItem* preselect = nullptr;
  if (settings->hooks.devices) {
    for (const SoundDeviceRecord& r : settings->hooks.devices(capture)) {
      auto* item = new CDeviceItem(r);
      list->append(item, false, false);
      // The current device is recognised by its guid rather than its name. Without a match the
      // first item is preselected.
      if (std::memcmp(r.guid, current.guid, sizeof r.guid) == 0) preselect = item;
    }
  }
  list->selectedItem = preselect ? preselect : list->firstItem;
  // Recording the preselected item as already notified marks it as the starting state, not as a
  // new choice.
  list->lastNotified = list->selectedItem;
  filling = 0;
  // The list height plus 14 pixels, capped at 200: items totalling 64 give 78, items totalling 190
  // would give 204 and are cut to 200.
  int h = list->totalHeight() + 14;
  setSize(width, h > 200 ? 200 : h);
}

void CDevicePopup::OnModalStart() {
  if (settings->hooks.popupStarted) settings->hooks.popupStarted(this);
}

void CDevicePopup::onSelect(intptr_t item) {
  // The list reports its selection when it is first drawn; only a later one is a choice.
  if (!firstReport_) {
    firstReport_ = 1;
    return;
  }
  if (filling || !item) return;
  // Points at an item in the popup's list, so chooseDevice has to copy the record while the popup
  // still exists. Setting modalDone then ends runPopup; if the popup is dismissed, chosen is not
  // set here.
  chosen = reinterpret_cast<CDeviceItem*>(item);
  modalDone = 1;
}

CSettingsWindow::CSettingsWindow(Hwnd mainWindow, SettingsHooks h)
    : CBaseWindow(SettingsSpec(mainWindow)), hooks(std::move(h)) {
  // onProtectedChange calls this hook without testing it, so it must be filled here. The other
  // hooks may stay empty and are tested before use.
  if (!hooks.ask) hooks.ask = AskWithBox;
  registerForRelease(this);
}

CSettingsWindow::~CSettingsWindow() {
  // OnClose has usually cleared the pointer already. The comparison keeps a late deletion from
  // wiping out a newer window's entry.
  if (g_open == this) g_open = nullptr;
}

// Creates a delegate owned by the window and returns a plain pointer for the controls. The vector
// holds unique_ptrs, so these pointers stay valid when it grows.
CDelegate* CSettingsWindow::make(void (CSettingsWindow::*method)(intptr_t)) {
  delegates_.push_back(std::make_unique<CMethodDelegate<CSettingsWindow>>(this, method));
  return delegates_.back().get();
}

void CSettingsWindow::CreateControls() {
  const AppConfig& c = appConfig;
  createCaptionButtons();
  CPanel* r = root.get();
  pageList = new CListView(r, 0, 12, 35, kSizeBottomFromParent, 89, 37, &skinImages[kSkinFrame],
                           &skinImages[kSkinSlSmall], 9, 9, nullptr, make(&CSettingsWindow::onPageSelected), false);
  pageList->whiteBackground = 0;
  pagePanel = new CFramePanel(r, 0, 95, 35, kSizeRightFromParent | kSizeBottomFromParent, 12, 37, 9, 9,
                              &skinImages[kSkinFrame]);
  pagePanel->brush = &lightBrush;
  // These three delegates are shared by many controls; the handlers work out from their argument
  // which control, or which change, is meant.
  CDelegate* check = make(&CSettingsWindow::onCheck);
  CDelegate* guarded = make(&CSettingsWindow::onProtectedChange);
  CDelegate* tab = make(&CSettingsWindow::onTab);

  CSettingsPage* p = pages[kLogin] = new CSettingsPage(pagePanel, pageList, "Login");
  loginName = Field(p, 0, 10, 10, kSizeRightFromParent, 10, 54, "My login name", 64, c.loginname);
  // The stored password is not put into the field. The placeholder shows that one exists, and
  // apply() keeps the stored one if the placeholder is still there unchanged.
  password = Field(p, 0, 10, 62, kSizeRightFromParent, 10, 106, "My password", 64, c.pwd[0] ? kPasswordPlaceholder : "");
  password->edit->setOptions(kTvFitLines | kTvMasked);
  autoLogin = Check(p, kPosFromBottom, 10, 24, kSizeRightFromParent | kSizeBottomFromParent, 10, 10,
                    "Enable automated logging in", check, c.autoLogin);

  p = pages[kServer] = new CSettingsPage(pagePanel, pageList, "Server");
  registrar = Field(p, 0, 10, 2, kSizeRightFromParent, 10, 46, "Registrar (host or host:port)", kTextSetting - 1,
                    c.registrarHost);
  sipDomain = Field(p, 0, 10, 50, kSizeRightFromParent, 10, 94, "SIP domain", kTextSetting - 1, c.sipDomain);
  stunServer = Field(p, 0, 10, 98, kSizeRightFromParent, 10, 142, "STUN server", kTextSetting - 1, c.stunServer);
  // The hosts as first shown; apply() compares against them and passes on only those the user
  // changed.
  shownRegistrar = c.registrarHost;
  shownDomain = c.sipDomain;
  shownStun = c.stunServer;

  p = pages[kUser] = new CSettingsPage(pagePanel, pageList, "User");
  screenName = Field(p, 0, 10, 10, kSizeRightFromParent, 10, 54, "My screen name", 64, c.fromname);
  phoneNumber = Field(p, 0, 10, 62, kSizeRightFromParent, 10, 106, "My phone number", 20, c.phoneNr);

  p = pages[kNet] = new CSettingsPage(pagePanel, pageList, "Net config");
  sipPort = Field(p, 0, 10, 10, 0, 95, 54, "SIP port, 5060", 5, PortText(c.sipport).c_str());
  rtpPort = Field(p, 0, 105, 10, kSizeRightFromParent, 10, 54, "RTP port", 5, PortText(c.rtpport).c_str());
  natAddress = Field(p, kPosFromBottom, 10, 54, kSizeRightFromParent | kSizeBottomFromParent, 10, 10,
                     "NAT IP address", 64, c.natip);
  detectNat = Check(p, 0, 10, 70, kSizeRightFromParent, 10, 84, "Detect NAT and firewall", check, c.useStun);
  // While detection is on the address cannot be typed; onCheck switches the same options when the
  // box is toggled.
  natAddress->edit->setOptions(c.useStun ? kTvFitLines | kTvReadOnly : kTvFitLines);

  p = pages[kRinging] = new CSettingsPage(pagePanel, pageList, "Ringing tone");
  melodies = new CListView(p, 0, 10, 40, kSizeRightFromParent | kSizeBottomFromParent, 10, 8, &skinImages[kSkinTFrame],
                           &skinImages[kSkinSlSmall], 4, 4, make(&CSettingsWindow::onMelodyActivated),
                           make(&CSettingsWindow::onMelodySelected), false);
  melodies->whiteBackground = 0;
  // CFunctionDelegate takes a plain function and a context pointer, so the lambda captures nothing
  // and gets the window through w. This form serves the handlers whose signature differs from what
  // make() accepts.
  playButton = new CTextButton(p, 10, 12, 125, 23, 0, "Play or Stop", &skinImages[kSkinBtLUp], &skinImages[kSkinBtLDown],
                               10, delegates_.emplace_back(std::make_unique<CFunctionDelegate>(
                                   [](void* w, intptr_t) { static_cast<CSettingsWindow*>(w)->playOrStop(); }, this))
                                       .get());
  loadMelodies();

  p = pages[kChat] = new CSettingsPage(pagePanel, pageList, "Chat");
  alert = Check(p, 0, 10, 18, kSizeRightFromParent, 10, 48, "Sound an alert on incoming messages", check, c.alertOnMsg);
  showTime = Check(p, 0, 10, 58, kSizeRightFromParent, 10, 88, "Show timestamp in fornt of messages", check, c.showTime);
  nickAbove = Check(p, 0, 10, 98, kSizeRightFromParent, 10, 128, "Display Nickname above message", check,
                    c.msgBelowNick);

  p = pages[kAudio] = new CSettingsPage(pagePanel, pageList, "Audio");
  audioInput = new CDeviceField(p, 0, 10, 10, kSizeRightFromParent, 10, 54, "Audio input", 64,
                                delegates_.emplace_back(std::make_unique<CFunctionDelegate>(
                                    [](void* w, intptr_t) { static_cast<CSettingsWindow*>(w)->chooseDevice(true); },
                                    this)).get());
  audioOutput = new CDeviceField(p, 0, 10, 60, kSizeRightFromParent, 10, 104, "Audio output", 64,
                                 delegates_.emplace_back(std::make_unique<CFunctionDelegate>(
                                     [](void* w, intptr_t) { static_cast<CSettingsWindow*>(w)->chooseDevice(false); },
                                     this)).get());
  fixedPlayout = Check(p, 0, 10, 104, kSizeRightFromParent, 10, 120, "Fixed playout delay (187.5 ms)", check,
                       c.playoutFixed);
  audioInput->setText(captureRecord.name);
  audioOutput->setText(playbackRecord.name);
  testAudio = new CTextButton(p, 9, 9, 100, 18, kPosFromRight | kPosFromBottom, "Test audio", &skinImages[kSkinBtLUp],
                              &skinImages[kSkinBtLDown], 10,
                              delegates_.emplace_back(std::make_unique<CFunctionDelegate>(
                                  [](void* w, intptr_t) {
                                    auto* s = static_cast<CSettingsWindow*>(w);
                                    if (s->hooks.answerOrDial) s->hooks.answerOrDial("test");
                                  },
                                  this)).get());
  testAudio->farEdge = 1;

  p = pages[kMisc] = new CSettingsPage(pagePanel, pageList, "Misc");
  runAtStart = Check(p, 0, 10, 58, kSizeRightFromParent, 10, 88, "Run at startup", check, c.autorun);

  p = pages[kInfo] = new CSettingsPage(pagePanel, pageList, "Info");
  char line[600];
  // The address is read once, while the window is being built. The temporary string lives until
  // snprintf has returned, so its c_str() is valid for the call.
  std::snprintf(line, sizeof line, "My IP address is (%s)", hooks.localAddress ? hooks.localAddress().c_str() : "");
  addressLine = new CLabel(p, 0, 10, 10, kSizeRightFromParent, 10, 30, line);
  versionLine = new CLabel(p, 0, 10, 30, kSizeRightFromParent, 10, 50, "Zolu Phone - version 0.602b");
  std::snprintf(line, sizeof line, "More info: %s", c.webHost);
  moreInfo = new CTextButton(p, 10, 52, 185, 23, 0, line, &skinImages[kSkinBtLUp], &skinImages[kSkinBtLDown], 10,
                             delegates_.emplace_back(std::make_unique<CFunctionDelegate>(
                                 [](void* w, intptr_t) {
                                   auto* s = static_cast<CSettingsWindow*>(w);
                                   char url[300];
                                   // Built at the click from the current webHost, whereas the
                                   // button's caption keeps the host known when the window was
                                   // created.
                                   std::snprintf(url, sizeof url, "https://%s/?src=b&v=0.602b", appConfig.webHost);
                                   if (s->hooks.openUrl) s->hooks.openUrl(url);
                                 },
                                 this)).get());

  // Attached only after the fields have their initial texts, so filling them cannot raise the
  // logout question. The screen name, ports, NAT address and STUN server can be edited while
  // online without it.
  for (CLabeledField* f : {loginName, password, phoneNumber, registrar, sipDomain}) f->edit->changeDelegate = guarded;
  for (CLabeledField* f : {loginName, password, screenName, phoneNumber, registrar, sipDomain, stunServer}) {
    // 9 is the Tab key; onTab moves the focus among the fields of one page.
    f->edit->hotKeyCode = 9;
    f->edit->hotKeyDelegate = tab;
  }
  // All pages start hidden. One appears when the list reports its selection and onPageSelected
  // asks for it.
  for (CSettingsPage* page : pages) page->unmark(kCsVisible);
  pagePanel->mark(kCsVisible);

  CDelegate* ok = delegates_.emplace_back(std::make_unique<CFunctionDelegate>(
                                              [](void* w, intptr_t) { static_cast<CSettingsWindow*>(w)->apply(); }, this))
                      .get();
  CDelegate* cancel = delegates_.emplace_back(std::make_unique<CFunctionDelegate>(
                                                  [](void* w, intptr_t) { static_cast<CSettingsWindow*>(w)->OnClose(); },
                                                  this))
                          .get();
  okButton = new CPushButton(r, 112, 7, kPosFromRight | kPosFromBottom, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], ok);
  okButton->setCaption("Ok");
  cancelButton = new CPushButton(r, 10, 7, kPosFromRight | kPosFromBottom, &skinImages[kSkinBtUp],
                                 &skinImages[kSkinBtDown], cancel);
  cancelButton->setCaption("Cancel");
  // 27 is Escape, which closes the window just as Cancel does.
  hotKeyCode = 27;
  hotKeyDelegate = cancel;
  // onCheck changes appConfig.autorun right away, so apply() needs this earlier value to tell
  // whether the startup shortcut must be updated.
  autorunAtOpening = c.autorun;
}

// Collects the melody elements under each phone element of the configuration file. A melody's name
// comes from its name attribute, empty if absent, and its notes from the element's text. The node
// lists are freed before the tree whose nodes they refer to.
void CSettingsWindow::loadMelodies() {
  XmlNode* tree = hooks.configPath.empty() ? nullptr : ReadXmlFile(hooks.configPath.c_str());
  for (XmlNode* top = tree; top; top = top->next) {
    XmlNodeList* phones = ChildrenNamed(top, "phone");
    for (XmlNodeList* ph = phones; ph; ph = ph->next) {
      XmlNodeList* list = ChildrenNamed(ph->node, "melody");
      for (XmlNodeList* m = list; m; m = m->next) {
        const XmlAttribute* name = FindAttribute(m->node, "name");
        melodies->append(new CMelodyItem(name && name->value ? name->value : "", name ? static_cast<int>(name->valueLength) : 0,
                                         m->node->text ? m->node->text : "", static_cast<int>(m->node->textLength)),
                         false, true);
      }
      FreeNodeList(list);
    }
    FreeNodeList(phones);
  }
  FreeTree(tree);
}

void CSettingsWindow::stopPreview() {
  // A stop is requested only for a tone this window started, so changing pages or melodies does
  // not send one needlessly.
  if (!previewPlaying) return;
  previewPlaying = 0;
  if (hooks.requestTone) hooks.requestTone(kToneStop);
}

void CSettingsWindow::playOrStop() {
  if (previewPlaying) return stopPreview();
  // The selection is used only if the list has items; with no melody selected the button does
  // nothing.
  auto* m = static_cast<CMelodyItem*>(melodies->firstItem ? melodies->selectedItem : nullptr);
  if (!m) return;
  // The melody goes into appConfig first, then the reload is requested, and only then the ringing,
  // so that the tone started is the one just picked.
  std::snprintf(appConfig.melody, sizeof appConfig.melody, "%s", m->melody.c_str());
  previewPlaying = 1;
  if (hooks.requestTone) {
    hooks.requestTone(kToneReloadMelody);
    hooks.requestTone(kToneRing);
  }
}

void CSettingsWindow::onMelodySelected(intptr_t) { stopPreview(); }

// The list reports its selection while it paints, inside its own clip: the page is shown
// once that paint is over.
constexpr uint32_t kWmShowPage = 0x472;

void CSettingsWindow::onPageSelected(intptr_t entry) {
  auto* e = reinterpret_cast<CPageEntry*>(entry);
  if (!e) return;
  if (hwnd) PostMessage(hwnd, kWmShowPage, reinterpret_cast<uintptr_t>(e->page), 0);
  else showPage(e->page);
}

int CSettingsWindow::PreTranslate(Hwnd, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message != kWmShowPage) return -1;
  // The posted value is compared with the known pages instead of being used as a pointer, so an
  // unknown value shows nothing. Other messages have already left with -1.
  for (CSettingsPage* p : pages)
    if (reinterpret_cast<uintptr_t>(p) == wparam) showPage(p);
  return 0;
}

// Makes one page visible, or none for null. Hiding all pages first means the caller need not know
// which was shown, and stopping the preview ends a melody when the user leaves its page.
void CSettingsWindow::showPage(CSettingsPage* page) {
  for (CSettingsPage* p : pages) p->unmark(kCsVisible);
  stopPreview();
  shownPage = page;
  if (page) page->mark(kCsVisible);
  if (hwnd) {
    Render();
    Rect area = pagePanel->drawnRect();
    InvalidateRect(hwnd, &area);
  }
}

// Switches pages from code and keeps the list in step. lastNotified is set together with
// selectedItem so the list has no new selection to report. A page without an entry, or null,
// changes nothing.
void CSettingsWindow::selectPage(CSettingsPage* page) {
  for (CListItem* i = pageList->firstItem; i; i = i->next) {
    if (static_cast<CPageEntry*>(i)->page != page) continue;
    pageList->selectedItem = i;
    pageList->lastNotified = i;
    showPage(page);
    pageList->repaint();
    return;
  }
}

void CSettingsWindow::onCheck(intptr_t item) {
  auto* c = reinterpret_cast<CCheckItem*>(item);
  // Only a real toggle by key or mouse is stored; other events from the box are ignored.
  if (c->eventKind != kCheckToggledByKey && c->eventKind != kCheckToggledByMouse) return;
  AppConfig& a = appConfig;
  int on = c->checked ? 1 : 0;
  if (c == autoLogin) a.autoLogin = on;
  else if (c == alert) a.alertOnMsg = on ? 10 : 0;
  else if (c == showTime) a.showTime = on;
  else if (c == nickAbove) a.msgBelowNick = on;
  else if (c == runAtStart) a.autorun = on;
  else if (c == fixedPlayout) a.playoutFixed = on;
  else if (c == detectNat) {
    a.useStun = on;
    natAddress->edit->setOptions(on ? kTvFitLines | kTvReadOnly : kTvFitLines);
    natAddress->repaint();
  }
}

// Runs on an edit to a protected field. While online it asks whether to log out: Ok sends "unG:"
// and lets the edit stand, anything else sets result to -1 to refuse it.
void CSettingsWindow::onProtectedChange(intptr_t p) {
  auto* change = reinterpret_cast<EditChange*>(p);
  // asking_ stops a second question if the message box itself causes another change report. Once a
  // logout is running, further typing is let through without asking again.
  if (asking_ || !hooks.online || !hooks.online() || (hooks.loggingOut && hooks.loggingOut())) return;
  asking_ = true;
  int ok = hooks.ask(hwnd, kLogoutQuestion);
  asking_ = false;
  if (ok == 1) {
    if (hooks.answerOrDial) hooks.answerOrDial("unG:");
  } else {
    change->result = -1;
  }
}

void CSettingsWindow::onTab(intptr_t box) {
  CLabeledField* rings[][3] = {{loginName, password, nullptr},
                               {screenName, phoneNumber, nullptr},
                               {registrar, sipDomain, stunServer}};
  for (auto& ring : rings) {
    int n = ring[2] ? 3 : 2;
    for (int i = 0; i < n; ++i) {
      if (reinterpret_cast<intptr_t>(ring[i]->edit) != box) continue;
      // The modulo wraps from the last field to the first: from stunServer, index 2 of 3, (2 + 1)
      // % 3 = 0 leads back to registrar.
      ring[(i + 1) % n]->edit->setFocus();
      if (shownPage) shownPage->repaint();
      return;
    }
  }
}

void CSettingsWindow::chooseDevice(bool capture) {
  CDeviceField* field = capture ? audioInput : audioOutput;
  Rect w{0, 0, 0, 0};
  if (hwnd) GetWindowRect(hwnd, &w);
  // The popup opens at the field's lower left corner in screen coordinates and is 50 pixels wider
  // than the field.
  CDevicePopup popup(this, w.left + field->absX, w.top + field->absY + field->height, field->width + 50, capture);
  popup.runPopup();
  const SoundDeviceRecord& current = capture ? captureRecord : playbackRecord;
  // Nothing is changed if the popup was dismissed or the device already in use was picked again.
  if (popup.chosen && std::memcmp(popup.chosen->record.guid, current.guid, sizeof current.guid) != 0) {
    SoundDeviceRecord chosen = popup.chosen->record;
    if (hooks.chooseDevice) hooks.chooseDevice(capture, chosen);
    field->setText(chosen.name);
    field->repaint();
  }
  ApplyMixerDefaults();
}

CSettingsPage* CSettingsWindow::pageOf(CLabeledField* field) const {
  // Climbs from the field through its parents until it meets one of the pages, so it also works
  // for fields nested deeper in a page.
  for (CSettingsPage* p : pages)
    for (CControl* c = field; c; c = c->parent)
      if (c == p) return p;
  return nullptr;
}

// Shows the user which field was refused. Its page has to be made visible before the text is
// selected for correction.
void CSettingsWindow::fail(CLabeledField* field) {
  selectPage(pageOf(field));
  if (hwnd) SetFocus(hwnd);
  field->selectAll();
}

int CSettingsWindow::apply() {
  AppConfig& a = appConfig;
  if (a.autorun != autorunAtOpening && hooks.updateAutorun) hooks.updateAutorun(a.autorun != 0);
  struct Taken {
    CLabeledField* field;
    char text[512];
  } t[] = {{loginName, {}}, {password, {}},  {screenName, {}}, {phoneNumber, {}}, {sipPort, {}},
           {rtpPort, {}},   {natAddress, {}}, {registrar, {}}, {sipDomain, {}},  {stunServer, {}}};
  // The placeholder is compared untrimmed: it ends with a space.
  char rawPassword[512];
  password->text(rawPassword, sizeof rawPassword);
  const bool placeholder = std::strcmp(rawPassword, kPasswordPlaceholder) == 0;
  for (Taken& x : t) {
    x.field->text(x.text, sizeof x.text);
    TrimBlanks(x.text);
  }
  char *login = t[0].text, *pwd = t[1].text, *screen = t[2].text, *phone = t[3].text, *sip = t[4].text,
       *rtp = t[5].text, *nat = t[6].text, *reg = t[7].text, *domain = t[8].text, *stun = t[9].text;
  CLabeledField* failed = nullptr;
  if (!IsValidPortText(sip)) failed = sipPort;
  else if (!IsValidPortText(rtp)) failed = rtpPort;
  else if (!IsValidNatAddress(nat)) failed = natAddress;
  else if (!OnlyCharacters(screen, kNameCharacters, true)) failed = screenName;
  else if (!IsValidPhoneNumber(phone)) failed = phoneNumber;
  else if ((login[0] && !pwd[0]) ||
           (!placeholder && !OnlyCharacters(pwd, kNameCharacters, false)))
    failed = password;
  else if (!OnlyCharacters(login, kNameCharacters, false)) failed = loginName;
  else if (!IsValidHost(reg, true)) failed = registrar;
  else if (!IsValidHost(domain, false)) failed = sipDomain;
  else if (stun[0] && !IsValidHost(stun, false)) failed = stunServer;
  if (failed) {
    fail(failed);
    return 0;
  }
  if (!placeholder) Store(a.pwd, pwd);
  Store(a.phoneNr, phone);
  Store(a.fromname, screen);
  Store(a.natip, nat);
  Store(a.loginname, login);
  unsigned long sipValue = std::strtoul(sip, nullptr, 0), rtpValue = std::strtoul(rtp, nullptr, 0);
  if (sipValue < 65520) {
    bool portMoved = sipValue && static_cast<int>(sipValue) != a.sipport;
    if (sipValue) a.sipport = static_cast<int>(sipValue);
    if (rtpValue) a.rtpport = static_cast<int>(rtpValue);
    // Asked after the setting is stored: the engine reads the port from it.
    if (portMoved && hooks.sipPortChanged) hooks.sipPortChanged();
  }
  bool registrarMoved = false;
  if (shownRegistrar != reg) {
    SetOwnHost(kHostRegistrar, reg);
    registrarMoved = true;
  }
  if (shownDomain != domain) SetOwnHost(kHostDomain, domain);
  if (shownStun != stun) SetOwnHost(kHostStun, stun);
  bool online = hooks.online && hooks.online();
  if (registrarMoved && !online && hooks.registrarChanged) hooks.registrarChanged();
  if (hooks.saveConfig) hooks.saveConfig();
  OnClose();
  if (a.autoLogin && !online && hooks.answerOrDial) hooks.answerOrDial("reG:");
  return 1;
}

void CSettingsWindow::Minimize() {
  if (hwnd) ShowWindow(hwnd, kSwMinimize);
}

// Closes the window for Cancel, Escape and a successful apply(). These calls come from the
// window's own controls, so the object must outlive them and is only marked for release. A zero
// hwnd makes later window operations skip themselves.
void CSettingsWindow::OnClose() {
  if (previewPlaying && hooks.requestTone) hooks.requestTone(kToneStop);
  previewPlaying = 0;
  Hide();
  if (hwnd) DestroyWindow(hwnd);
  hwnd = 0;
  if (g_open == this) g_open = nullptr;
  markForRelease(this);
  // Runs while callers may still be using this object, so the hook must not release marked
  // windows.
  if (hooks.closed) hooks.closed();
}

// The object must have been created with new, and nothing may touch it after this call.
void CSettingsWindow::Release() { delete this; }

CSettingsWindow* OpenSettingsWindow(Hwnd mainWindow, SettingsHooks hooks) {
  // Frees windows closed earlier, now that their own handlers are no longer expected to be
  // running.
  releaseMarkedWindows();
  if (g_open) {
    // An open window is brought forward and keeps the hooks it was created with; the ones passed
    // in are dropped.
    if (g_open->hwnd) SetFocus(g_open->hwnd);
    return g_open;
  }
  g_open = new CSettingsWindow(mainWindow, std::move(hooks));
  // g_open is set before showing, so code that runs while the window is being created already
  // finds it.
  g_open->show(kSwShowNormal);
  return g_open;
}

CSettingsWindow* OpenedSettingsWindow() { return g_open; }

}  // namespace zolu
