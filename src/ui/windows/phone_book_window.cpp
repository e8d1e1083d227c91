/*
 * Shows the phone book as a list of groups beside the contacts of the selected group, and edits
 * both. The loaded XML tree is the data; list items point into it, so a change is made in the tree
 * first, then the list is refilled and the book saved. Selecting a group posts a message that
 * refills the contacts, and activating a contact passes its number to the putNumber hook. Closing
 * destroys the system window at once, but the object is freed later through the release list.
 */
#include "ui/windows/phone_book_window.h"

#include <cstdio>
#include <cstring>

#include "engine/notifier.h"
#include "platform/gfx/draw.h"
#include "platform/gfx/text.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/deferred_release.h"
#include "ui/toolkit/message_window.h"
#include "ui/toolkit/skin_images.h"

namespace zolu {
namespace {

// The one open book. It is cleared on close, before the object itself is freed, so it never stands
// for a window that is already closing.
CPhoneBookWindow* g_open = nullptr;

// One line, bottom-aligned when the item is partly scrolled out at the top.
void PaintLine(Dc& dc, const char* text, int length, int left, int top, int right, int bottom, int offset) {
  Rect r{left + 2, top, right, bottom};
  DrawText(dc, text, length, &r, offset < 0 ? 0x1028 : 0x1020);
}

SkinWindowSpec BookSpec(Hwnd mainWindow) {
  SkinWindowSpec s;
  s.title = "Zolu-Phone Book";
  s.width = 350;
  s.height = 200;
  s.owner = mainWindow;
  s.titleBar = &skinImages[kSkinTopBar];
  s.framePicture = &skinImages[kSkinBase];
  s.captionFlags = kCaptionClose;
  s.resizable = true;
  s.creationFlags = 12;
  Rect screen = GetWorkArea();
  Rect main{0, 0, 0, 0};
  if (mainWindow) GetWindowRect(mainWindow, &main);
  // Centred on the main window: edges 357 and 667 give 512 - 175 = 337. The left limit is applied
  // last, so on a screen narrower than the window the left edge stays visible. Without a main
  // window the rectangle is zero, and x comes out as -175 and is raised to 0.
  int x = (main.left + main.right) / 2 - 350 / 2;
  if (x > screen.right - 350) x = screen.right - 350;
  if (x < 0) x = 0;
  s.x = x;
  // Placed under the main window unless there is less room below it than above. With a screen
  // bottom of 768 and a main window from 313 to 454, 314 pixels remain below, so it opens at 454.
  s.y = screen.bottom - main.bottom < main.top ? main.top - s.height : main.bottom;
  return s;
}

int AskWithBox(Hwnd owner, const char* text) {
  CMessageWindow box(owner, text, kMessageOkCancel);
  // Only a result of 1 counts as yes. Any other way out of the box is a no, and the callers then
  // remove nothing.
  return box.runModal() == 1 ? 1 : 0;
}

// Copies an attribute value into a NUL-terminated buffer; returns the length.
int AttributeText(const XmlNode* node, const char* name, char* out, int size) {
  // Emptied first, so the caller has a valid string even when the node or attribute is missing. A
  // value too long for the buffer is cut: 257 bytes hold at most 256 characters.
  out[0] = 0;
  if (!node) return 0;
  const XmlAttribute* a = FindAttribute(node, name);
  if (!a || !a->value) return 0;
  int n = static_cast<int>(a->valueLength) < size - 1 ? static_cast<int>(a->valueLength) : size - 1;
  std::memcpy(out, a->value, static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

}  // namespace

// The name is copied for painting, but the group stays a pointer into the book's tree. The item
// must therefore be dropped when its node is removed, which is why groupAction refills the list.
CGroupItem::CGroupItem(XmlNode* g) : group(g) {
  height = 16;
  length = GroupDisplayText(g, name, sizeof name);
}

void CGroupItem::Paint(Dc& dc, int left, int top, int right, int bottom, int, int offset) {
  PaintLine(dc, name, length, left, top, right, bottom, offset);
}

// Keeps both the node and its display text. The text is for painting and questions; editing and
// dialling read the node's attributes.
CContactItem::CContactItem(XmlNode* c) : contact(c) {
  height = 16;
  length = ContactDisplayText(c, display, sizeof display);
}

void CContactItem::Paint(Dc& dc, int left, int top, int right, int bottom, int, int offset) {
  PaintLine(dc, display, length, left, top, right, bottom, offset);
}

CBookDialog::CBookDialog(Hwnd owner, const PhoneBookHooks& hooks)
    : CDialogWindow([owner] {
        SkinWindowSpec s = CDialogWindow::defaultSpec(owner);
        s.title = "Zolu-Phone Book";
        return s;
      }()),
      hooks_(hooks) {}

void CBookDialog::OnModalStart() {
  if (hooks_.dialogStarted) hooks_.dialogStarted(this);
}

// Derived dialogs call this first in CreateControls, because their fields are placed in the panel
// and use okDelegate.
void CBookDialog::createFrameAndButtons() {
  createCaptionButtons();
  panel = new CFramePanel(root.get(), 0, 12, 35, kSizeRightFromParent | kSizeBottomFromParent, 12, 37, 9, 9,
                          &skinImages[kSkinFrame]);
  panel->brush = &lightBrush;
  okDelegate = std::make_unique<CMethodDelegate<CBookDialog>>(this, &CBookDialog::onOk);
  cancelDelegate = std::make_unique<CMethodDelegate<CBookDialog>>(this, &CBookDialog::onCancel);
  okButton = new CPushButton(root.get(), 115, 7, kPosFromRight | kPosFromBottom, &skinImages[kSkinBtUp],
                             &skinImages[kSkinBtDown], okDelegate.get());
  okButton->setCaption("Ok");
  cancelButton = new CPushButton(root.get(), 10, 7, kPosFromRight | kPosFromBottom, &skinImages[kSkinBtUp],
                                 &skinImages[kSkinBtDown], cancelDelegate.get());
  cancelButton->setCaption("Cancel");
}

void CBookDialog::onOk(intptr_t) {
  // A refused entry leaves the dialog open with its text. The result is set before OnClose, and
  // the callers apply the change only when runModal gives 1.
  if (!accept()) return;
  modalResult = 1;
  OnClose();
}

void CBookDialog::onCancel(intptr_t) {
  modalResult = 0;
  OnClose();
}

CGroupDialog::CGroupDialog(Hwnd owner, const PhoneBookHooks& hooks, const char* name) : CBookDialog(owner, hooks) {
  // A null name becomes an empty text, and one that is too long is cut to the buffer.
  std::snprintf(initial, sizeof initial, "%s", name ? name : "");
}

void CGroupDialog::CreateControls() {
  createFrameAndButtons();
  nameField = new CLabeledField(panel, 0, 10, 10, kSizeRightFromParent | kSizeBottomFromParent, 10, 10, "Group", 12,
                                kLabelOnTop, 256);
  nameField->setText(initial);
  nameField->edit->hotKeyCode = 13;
  // The field's hot key runs the same delegate as the Ok button, so it goes through accept as
  // well.
  nameField->edit->hotKeyDelegate = okDelegate.get();
  nameField->edit->setFocus();
}

bool CGroupDialog::accept() {
  nameField->text(result, sizeof result);
  // Trimmed before the check, so surrounding blanks neither spoil a name nor end up in the book.
  // When the check fails, the text is selected so that typing replaces it.
  TrimBlanks(result);
  if (IsValidGroupOrNick(result)) return true;
  if (hwnd) SetFocus(hwnd);
  nameField->selectAll();
  return false;
}

CContactDialog::CContactDialog(Hwnd owner, const PhoneBookHooks& hooks, const char* n, const char* number_)
    : CBookDialog(owner, hooks) {
  std::snprintf(initialNick, sizeof initialNick, "%s", n ? n : "");
  std::snprintf(initialNumber, sizeof initialNumber, "%s", number_ ? number_ : "");
}

void CContactDialog::CreateControls() {
  createFrameAndButtons();
  nickField = new CLabeledField(panel, 0, 10, 8, kSizeRightFromParent, 10, 52, "Name", 12, kLabelOnTop, 256);
  numberField = new CLabeledField(panel, 0, 10, 54, kSizeRightFromParent | kSizeBottomFromParent, 9, 9,
                                  "Phone number", 12, kLabelOnTop, 256);
  nickField->setText(initialNick);
  numberField->setText(initialNumber);
  for (CLabeledField* f : {nickField, numberField}) {
    f->edit->hotKeyCode = 9;
    f->edit->hotKeyDelegate = okDelegate.get();
  }
  nickField->edit->setFocus();
}

bool CContactDialog::accept() {
  nickField->text(nick, sizeof nick);
  numberField->text(number, sizeof number);
  TrimBlanks(nick);
  TrimBlanks(number);
  CLabeledField* failed = nullptr;
  // The name is checked before the number, so when both are wrong the name is the one selected,
  // and the number's turn comes on the next try.
  if (!IsValidGroupOrNick(nick)) failed = nickField;
  else if (!IsValidNumber(number)) failed = numberField;
  if (!failed) return true;
  if (hwnd) SetFocus(hwnd);
  failed->selectAll();
  return false;
}

CPhoneBookWindow::CPhoneBookWindow(Hwnd mainWindow, const char* bookPath, PhoneBookHooks h)
    : CBaseWindow(BookSpec(mainWindow)), hooks(std::move(h)), path_(bookPath ? bookPath : "") {
  minWidth = 250;
  // These two hooks are called without a check later, so they get defaults here. The others may
  // stay unset and are tested where they are used.
  if (!hooks.putNumber) hooks.putNumber = [](const char* t, int n) { Ui().PutNumber(t, n); };
  if (!hooks.ask) hooks.ask = AskWithBox;
  registerForRelease(this);
}

CPhoneBookWindow::~CPhoneBookWindow() {
  // OnClose has usually done this already. The comparison leaves a newer window's pointer alone
  // when an old object is freed late.
  if (g_open == this) g_open = nullptr;
  FreePhoneBook(book);
}

void CPhoneBookWindow::CreateControls() {
  createCaptionButtons();
  CPanel* r = root.get();
  // Made before the controls, which take raw pointers to them.
  groupSelect_ = std::make_unique<CMethodDelegate<CPhoneBookWindow>>(this, &CPhoneBookWindow::onGroupSelected);
  groupActivate_ = std::make_unique<CMethodDelegate<CPhoneBookWindow>>(this, &CPhoneBookWindow::onGroupActivated);
  contactActivate_ = std::make_unique<CMethodDelegate<CPhoneBookWindow>>(this, &CPhoneBookWindow::dialText);
  groupCells_ = std::make_unique<CMethodDelegate<CPhoneBookWindow>>(this, &CPhoneBookWindow::groupAction);
  contactCells_ = std::make_unique<CMethodDelegate<CPhoneBookWindow>>(this, &CPhoneBookWindow::contactAction);
  // OnClose does not take the argument a method delegate passes, so a small function adapts it.
  escape_ = std::make_unique<CFunctionDelegate>(
      [](void* self, intptr_t) { static_cast<CPhoneBookWindow*>(self)->OnClose(); }, this);
  groupList = new CListView(r, 0, 12, 35, kSizeBottomFromParent, 102, 32, &skinImages[kSkinFrame],
                            &skinImages[kSkinSlSmall], 9, 9, groupActivate_.get(), groupSelect_.get(), false);
  groupList->whiteBackground = 0;
  groupList->setEmptyText("No groups");
  contactList = new CListView(r, 0, 111, 35, kSizeRightFromParent | kSizeBottomFromParent, 12, 32,
                              &skinImages[kSkinFrame], &skinImages[kSkinSlSmall], 9, 9, contactActivate_.get(),
                              nullptr, false);
  contactList->whiteBackground = 0;
  contactList->setEmptyText("No contacts");
  groupButtons = new CKeyGrid(r, 33, 8, kPosFromBottom, &skinImages[kSkinBtEndUp], &skinImages[kSkinBtEndDown],
                              groupCells_.get(), 1, 3, 1);
  contactButtons = new CKeyGrid(r, 12, 8, kPosFromBottom | kPosFromRight, &skinImages[kSkinBtEndUp],
                                &skinImages[kSkinBtEndDown], contactCells_.get(), 1, 3, 1);
  hotKeyCode = 27;
  hotKeyDelegate = escape_.get();
  // Loaded only after both lists exist, because fillGroups writes straight into them.
  LoadPhoneBook(book, path_.c_str());
  fillGroups();
}

void CPhoneBookWindow::fillGroups() {
  groupList->clear(false);
  // The items were just cleared, so the old pointer must not be compared with new ones: a new item
  // could get the same address and be taken for the group already shown.
  shownGroup = nullptr;
  if (XmlNodeList* list = Groups(book)) {
    for (XmlNodeList* e = list; e; e = e->next) groupList->append(new CGroupItem(e->node), false, true);
    // Only the list of links is given back here. The nodes belong to the book, and the new items
    // still point at them.
    FreeNodeList(list);
  }
  // The contact list follows the selection when the group list paints; fill it now too, so
  // it is right even before the first paint.
  fillContacts(selectedGroup());
  groupList->repaint();
}

// Null empties the contact list, which is the state when no group is selected.
void CPhoneBookWindow::fillContacts(CGroupItem* group) {
  shownGroup = group;
  contactList->clear(false);
  if (group) {
    if (XmlNodeList* list = Contacts(group->group)) {
      for (XmlNodeList* e = list; e; e = e->next) contactList->append(new CContactItem(e->node), false, true);
      FreeNodeList(list);
    }
  }
  contactList->repaint();
}

// The group list reports its selection while it paints, inside its own clip: the contacts
// are filled once that paint is over.
constexpr uint32_t kWmShowContacts = 0x472;

void CPhoneBookWindow::onGroupSelected(intptr_t item) {
  auto* g = reinterpret_cast<CGroupItem*>(item);
  // The selection may be reported on repeated paints; without this test each of them would post
  // another refill.
  if (g == shownGroup) return;
  if (hwnd) PostMessage(hwnd, kWmShowContacts, reinterpret_cast<uintptr_t>(g), 0);
  else fillContacts(g);
}

int CPhoneBookWindow::PreTranslate(Hwnd, uint32_t message, uintptr_t wparam, intptr_t) {
  if (message != kWmShowContacts) return -1;
  // Only a group still listed and still selected.
  CGroupItem* g = selectedGroup();
  // The posted pointer may be stale, as the groups can be refilled before the message arrives. It
  // is therefore only compared as a number, and the item used is the one from the list.
  if (g && reinterpret_cast<uintptr_t>(g) == wparam && g != shownGroup) fillContacts(g);
  return 0;
}

CGroupItem* CPhoneBookWindow::selectedGroup() const {
  // An empty list counts as having no selection, whatever selectedItem still holds.
  return groupList->firstItem ? static_cast<CGroupItem*>(groupList->selectedItem) : nullptr;
}

CContactItem* CPhoneBookWindow::selectedContact() const {
  return contactList->firstItem ? static_cast<CContactItem*>(contactList->selectedItem) : nullptr;
}

// Cell 1 renames, 2 adds and 3 removes. A missing selection, a cancelled dialog or an unknown cell
// returns early, so only a carried-out action refills the list and writes the file.
void CPhoneBookWindow::groupAction(intptr_t cell) {
  CGroupItem* g = selectedGroup();
  if (cell == 1) {
    if (!g) return;
    char old[257];
    // The old name is copied before the dialog runs, so that the comparison and the rename do not
    // need the list item afterwards. An unchanged name ends here without a save.
    std::snprintf(old, sizeof old, "%s", g->name);
    CGroupDialog d(hwnd, hooks, old);
    if (d.runModal() != 1 || std::strcmp(d.result, old) == 0) return;
    RenameGroup(book, old, d.result);
  } else if (cell == 2) {
    CGroupDialog d(hwnd, hooks, "");
    if (d.runModal() != 1) return;
    AddGroup(book, d.result);
  } else if (cell == 3) {
    if (!g) return;
    char text[400];
    std::snprintf(text, sizeof text, "Do you want to remove group\n     (%s)?", g->name);
    if (hooks.ask(hwnd, text) != 1) return;
    RemoveGroup(g->group);
  } else {
    return;
  }
  // The refill follows the change directly, because until then an item may still point at a node
  // that was just removed.
  fillGroups();
  SavePhoneBook(book);
}

void CPhoneBookWindow::contactAction(intptr_t cell) {
  CGroupItem* g = selectedGroup();
  CContactItem* c = selectedContact();
  if (cell == 1) {
    if (!c) return;
    char nick[257], number[257];
    // The dialog is filled from the attributes and not from the display text, which is made for
    // the list and need not equal either value.
    AttributeText(c->contact, "nick", nick, sizeof nick);
    AttributeText(c->contact, "contact", number, sizeof number);
    CContactDialog d(hwnd, hooks, nick, number);
    if (d.runModal() != 1) return;
    EditContact(c->contact, d.nick, d.number);
  } else if (cell == 2) {
    // Adding needs a group to put the contact in, but no selected contact.
    if (!g) return;
    CContactDialog d(hwnd, hooks, "", "");
    if (d.runModal() != 1) return;
    AddContact(g->group, d.nick, d.number);
  } else if (cell == 3) {
    if (!c) return;
    char text[400];
    std::snprintf(text, sizeof text, "Do you want to remove contact\n     (%s)?", c->display);
    if (hooks.ask(hwnd, text) != 1) return;
    RemoveContact(c->contact);
  } else {
    return;
  }
  // The groups have not changed, so only the contacts are rebuilt and the selected group stays as
  // it is.
  fillContacts(selectedGroup());
  SavePhoneBook(book);
}

void CPhoneBookWindow::dialText(intptr_t item) {
  auto* c = reinterpret_cast<CContactItem*>(item);
  if (!c) return;
  const XmlAttribute* a = FindAttribute(c->contact, "contact");
  if (!a || !a->value) return;
  // The number is passed with its stored length, taken from the node and not from the line shown.
  hooks.putNumber(a->value, static_cast<int>(a->valueLength));
}

void CPhoneBookWindow::OnClose() {
  Hide();
  if (hwnd) DestroyWindow(hwnd);
  // Zeroed so that later code which tests hwnd does not post to a destroyed window.
  hwnd = 0;
  if (g_open == this) g_open = nullptr;
  // Not deleted here, because this may be running from a delegate that the object itself owns,
  // such as escape_. Freeing it would pull that delegate away during its own call.
  markForRelease(this);
  if (hooks.closed) hooks.closed();
}

void CPhoneBookWindow::Release() { delete this; }

CPhoneBookWindow* OpenPhoneBook(Hwnd mainWindow, const char* bookPath, PhoneBookHooks hooks) {
  // Frees a book closed earlier before a new one is made.
  releaseMarkedWindows();
  // Null means that a book is already open; OpenPhoneBookWindow returns that one.
  if (g_open) return nullptr;
  g_open = new CPhoneBookWindow(mainWindow, bookPath, std::move(hooks));
  g_open->show(kSwShowNormal);
  return g_open;
}

CPhoneBookWindow* OpenPhoneBookWindow() { return g_open; }

}  // namespace zolu
