// The phone book window "Zolu-Phone Book": groups on the left, the selected group's contacts
// on the right, three buttons (edit, add, remove) under each list. Every change goes through
// a small modal dialog and is written to phonebook.xml at once; a double click on a contact
// puts its number into the main window's number box.
#pragma once
#include <functional>
#include <memory>

#include "storage/phone_book.h"
#include "ui/toolkit/dialog_window.h"
#include "ui/toolkit/list_items.h"
#include "ui/toolkit/list_view.h"
#include "ui/windows/key_grid.h"
#include "ui/windows/labeled_field.h"

namespace zolu {

// What the phone book needs from the rest of the program; tests replace it.
struct PhoneBookHooks {
  // The main window's number box (PutNumber of the notifier).
  std::function<void(const char* text, int length)> putNumber;
  // An Ok/Cancel question; 1 for Ok.
  std::function<int(Hwnd owner, const char* text)> ask;
  // Called when a dialog's modal run starts (tests drive the dialog from here).
  std::function<void(CDialogWindow* dialog)> dialogStarted;
  // The window closed (the main window forgets it).
  std::function<void()> closed;
};

class CGroupItem : public CListItem {
 public:
  CGroupItem(XmlNode* group);
  const char* GetText() override { return name; }
  int GetTextLength() override { return length; }
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;

  XmlNode* group;
  char name[257] = {};
  int length = 0;
};

class CContactItem : public CListItem {
 public:
  CContactItem(XmlNode* contact);
  const char* GetText() override { return display; }
  int GetTextLength() override { return length; }
  void Paint(Dc& dc, int left, int top, int right, int bottom, int flags, int offset) override;

  XmlNode* contact;
  char display[301] = {};
  int length = 0;
};

// The dialogs' common part: a frame panel, Ok and Cancel, and the hook that drives tests.
class CBookDialog : public CDialogWindow {
 public:
  CBookDialog(Hwnd owner, const PhoneBookHooks& hooks);
  void OnModalStart() override;
  // Checks the fields; true closes the dialog with Ok.
  virtual bool accept() = 0;
  void onOk(intptr_t);
  void onCancel(intptr_t);

  CFramePanel* panel = nullptr;
  CPushButton* okButton = nullptr;
  CPushButton* cancelButton = nullptr;
  std::unique_ptr<CDelegate> okDelegate, cancelDelegate;

 protected:
  void createFrameAndButtons();
  const PhoneBookHooks& hooks_;
};

class CGroupDialog : public CBookDialog {
 public:
  CGroupDialog(Hwnd owner, const PhoneBookHooks& hooks, const char* name);
  void CreateControls() override;
  bool accept() override;

  CLabeledField* nameField = nullptr;
  char initial[257] = {};
  char result[256] = {};
};

class CContactDialog : public CBookDialog {
 public:
  CContactDialog(Hwnd owner, const PhoneBookHooks& hooks, const char* nick, const char* number);
  void CreateControls() override;
  bool accept() override;

  CLabeledField* nickField = nullptr;
  CLabeledField* numberField = nullptr;
  char initialNick[257] = {}, initialNumber[257] = {};
  char nick[256] = {};
  char number[256] = {};
};

class CPhoneBookWindow : public CBaseWindow {
 public:
  CPhoneBookWindow(Hwnd mainWindow, const char* bookPath, PhoneBookHooks hooks);
  ~CPhoneBookWindow() override;

  void CreateControls() override;
  int PreTranslate(Hwnd, uint32_t message, uintptr_t wparam, intptr_t) override;
  void Minimize() override {}
  void OnClose() override;
  void Release() override;

  void fillGroups();
  void fillContacts(CGroupItem* group);
  // Cells 1 edit, 2 add, 3 remove.
  void groupAction(intptr_t cell);
  void contactAction(intptr_t cell);
  void dialText(intptr_t item);

  CGroupItem* selectedGroup() const;
  CContactItem* selectedContact() const;

  PhoneBook book;
  CListView* groupList = nullptr;
  CListView* contactList = nullptr;
  CKeyGrid* groupButtons = nullptr;
  CKeyGrid* contactButtons = nullptr;
  CGroupItem* shownGroup = nullptr;
  PhoneBookHooks hooks;

 private:
  void onGroupSelected(intptr_t item);
  void onGroupActivated(intptr_t item) { (void)item; groupAction(1); }
  std::unique_ptr<CDelegate> groupSelect_, groupActivate_, contactActivate_, groupCells_, contactCells_, escape_;
  std::string path_;
};

// Opens the phone book unless it is open already (then nothing); returns the window, or null
// when one was open.
CPhoneBookWindow* OpenPhoneBook(Hwnd mainWindow, const char* bookPath, PhoneBookHooks hooks);
// The open phone book window, or null.
CPhoneBookWindow* OpenPhoneBookWindow();

}  // namespace zolu
