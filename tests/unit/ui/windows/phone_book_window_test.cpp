/*
 * Drives the phone book window with synthetic clicks, keys and direct action calls, then compares
 * its two lists with what was entered and with the XML file in the scratch folder. A test queues
 * dialog inputs, triggers an action, and the dialog-start hook takes the next input, fills the
 * fields and presses a button, so the modal dialog ends without a user. Questions and the chosen
 * number come back through other hooks into the same script object. That object is held by address
 * in the hooks, so it has to outlive the window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/toolkit/deferred_release.h"
#include "ui/windows/phone_book_window.h"
#include "own_windows_fixture.h"

namespace zolu::test {
namespace {

// Answers each dialog from a queue of scripted inputs: the texts to type and whether Ok or
// Cancel is pressed. A refused Ok is recorded and the dialog cancelled.
struct DialogScript {
  struct Step {
    // A group dialog takes just the first text, as its name; a contact dialog takes the nick first
    // and the number second.
    std::string first, second;
    bool ok = true;
  };
  // Used up from the front, one step per dialog, so a test queues as many steps as it opens
  // dialogs.
  std::vector<Step> steps;
  int dialogs = 0;
  int refused = 0;
  std::vector<std::string> questions;
  // Returned for a removal question: 1 confirms, 0 keeps the entry.
  int answer = 1;
  std::string number;

  PhoneBookHooks hooks() {
    PhoneBookHooks h;
    h.dialogStarted = [this](CDialogWindow* d) {
      ++dialogs;
      // A failed assertion leaves this lambda, not the test, so a dialog nobody queued an input
      // for is reported here.
      ASSERT_FALSE(steps.empty());
      // Copied before the erase, which would leave a reference to the front element dangling.
      Step s = steps.front();
      steps.erase(steps.begin());
      // Both dialog kinds share this base, which supplies the buttons and modalDone; the casts
      // below pick out the fields.
      auto* book = static_cast<CBookDialog*>(d);
      if (auto* g = dynamic_cast<CGroupDialog*>(d)) {
        g->nameField->setText(s.first.c_str());
      } else if (auto* c = dynamic_cast<CContactDialog*>(d)) {
        c->nickField->setText(s.first.c_str());
        c->numberField->setText(s.second.c_str());
      }
      if (!s.ok) return book->onCancel(0);
      book->onOk(0);
      // Still zero after Ok means the dialog refused the input. It has to be cancelled then, or
      // its modal loop would keep waiting.
      if (!book->modalDone) {
        ++refused;
        book->onCancel(0);
      }
    };
    h.ask = [this](Hwnd, const char* text) {
      questions.push_back(text);
      return answer;
    };
    // The text comes with its length, so no terminator is relied on.
    h.putNumber = [this](const char* t, int n) { number.assign(t, static_cast<size_t>(n)); };
    return h;
  }
};

class PhoneBookWindowTest : public WindowsTest {
 protected:
  CPhoneBookWindow* open() {
    CPhoneBookWindow* w = OpenPhoneBook(0, File("phonebook.xml").c_str(), script.hooks());
    if (w) Pump();
    return w;
  }
  // The window goes before the folder does. A test may have closed it already, hence the null
  // check.
  void TearDown() override {
    if (CPhoneBookWindow* w = OpenPhoneBookWindow()) w->OnClose();
    releaseAllWindows();
    WindowsTest::TearDown();
  }
  static std::vector<std::string> Texts(CListView* list) {
    std::vector<std::string> out;
    for (CListItem* i = list->firstItem; i; i = i->next) out.emplace_back(i->GetText(), i->GetTextLength());
    return out;
  }
  // Cells count from 1 and lie in one row. With cells 20 wide and a gap of 4, cell 2 is clicked at
  // x = 1 * 24 + 10 = 34, its middle.
  static void ClickCell(Hwnd hwnd, CKeyGrid* cells, int cell) {
    Point p{(cell - 1) * (cells->cellWidth + cells->gapX) + cells->cellWidth / 2, cells->cellHeight / 2};
    headless::MouseAt(hwnd, kWmLButtonDown, cells->absX + p.x, cells->absY + p.y);
    headless::MouseAt(hwnd, kWmLButtonUp, cells->absX + p.x, cells->absY + p.y);
    Pump();
  }
  DialogScript script;
};

using Strings = std::vector<std::string>;

TEST_F(PhoneBookWindowTest, AddGroupAndContactThenDoubleClickPutsTheNumber) {
  CPhoneBookWindow* w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(OpenPhoneBook(0, File("phonebook.xml").c_str(), script.hooks()), nullptr) << "one window at a time";
  EXPECT_EQ(w->groupList->count(), 0);
  EXPECT_EQ(w->groupList->emptyText, "No groups");
  EXPECT_EQ(w->contactList->emptyText, "No contacts");

  // Edit and remove without a selection, and a contact without a group: nothing.
  w->groupAction(1);
  // Action 1 edits, 2 adds and 3 removes, for groups and contacts alike.
  w->groupAction(3);
  w->contactAction(2);
  EXPECT_EQ(script.dialogs, 0);
  EXPECT_TRUE(script.questions.empty());

  script.steps = {{"Friends", ""}, {"Work", ""}};
  ClickCell(w->hwnd, w->groupButtons, 2);
  ClickCell(w->hwnd, w->groupButtons, 2);
  EXPECT_EQ(Texts(w->groupList), (Strings{"Work", "Friends"})) << "a new group comes first";
  // The new group is also the selected one, so the contact added next lands in Work.
  EXPECT_EQ(w->selectedGroup()->name, std::string("Work"));

  script.steps = {{"Ann", "123"}};
  ClickCell(w->hwnd, w->contactButtons, 2);
  EXPECT_EQ(Texts(w->contactList), (Strings{"Ann (123)"}));
  std::string file = ReadAll(File("phonebook.xml"));
  EXPECT_NE(file.find("Work"), std::string::npos);
  // The window is still open here, so the file is written on the change and not on closing.
  EXPECT_NE(file.find("nick=\"Ann\""), std::string::npos);
  EXPECT_NE(file.find("contact=\"123\""), std::string::npos);

  CListItem* item = w->contactList->firstItem;
  int x = w->contactList->absX + 30, y = w->contactList->absY + 9 + item->y + 8;
  headless::MouseAt(w->hwnd, kWmLButtonDown, x, y);
  headless::MouseAt(w->hwnd, kWmLButtonUp, x, y);
  headless::MouseAt(w->hwnd, kWmLButtonDblClk, x, y);
  Pump();
  EXPECT_EQ(script.number, "123");
  Shot(w->hwnd, "phone_book");

  // Escape closes the window; it can be opened again and shows what the file holds.
  headless::Key(kVkEscape, true);
  headless::Key(kVkEscape, false);
  Pump();
  EXPECT_EQ(OpenPhoneBookWindow(), nullptr);
  w = open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Texts(w->groupList), (Strings{"Work", "Friends"}));
  // Ann shows without a click, so the first group, Work, is selected on loading.
  EXPECT_EQ(Texts(w->contactList), (Strings{"Ann (123)"}));
}

TEST_F(PhoneBookWindowTest, DialogChecks) {
  CPhoneBookWindow* w = open();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    bool accepted;
  } groups[] = {{"semi;colon", false}, {"  ", true}, {"a<b", false}, {"Club 7", true}};
  for (const Case& c : groups) {
    int before = w->groupList->count(), refused = script.refused;
    script.steps = {{c.name, ""}};
    // Adds a group, as a click on cell 2 does in the test above.
    w->groupAction(2);
    EXPECT_EQ(w->groupList->count(), before + (c.accepted ? 1 : 0)) << c.name;
    EXPECT_EQ(script.refused, refused + (c.accepted ? 0 : 1)) << c.name;
  }
  // The two spaces were accepted but are listed as an empty text, below the newer Club 7.
  EXPECT_EQ(Texts(w->groupList), (Strings{"Club 7", ""})) << "an empty name is a group too";

  struct ContactCase {
    // The nick may be empty but the number may not. Spaces fail in a number, while brackets, plus
    // and hash pass, and so does a sip: address.
    const char* nick;
    const char* number;
    bool accepted;
  } contacts[] = {
      {"Bob", "", false}, {"B@b", "1", false}, {"Bob", "12;3", false}, {"Bob", "sip:bob@host", true},
      {"", "+371 (2) 55#", false}, {"", "+371(2)55#", true},
  };
  for (const ContactCase& c : contacts) {
    int before = w->contactList->count();
    script.steps = {{c.nick, c.number}};
    w->contactAction(2);
    EXPECT_EQ(w->contactList->count(), before + (c.accepted ? 1 : 0)) << c.nick << " " << c.number;
  }
  // An empty nick still leaves the space before the bracket.
  EXPECT_EQ(Texts(w->contactList), (Strings{" (+371(2)55#)", "Bob (sip:bob@host)"}));

  // A refused field keeps the dialog open with its text selected.
  PhoneBookHooks keep;
  keep.dialogStarted = [](CDialogWindow* dw) {
    auto* cd = static_cast<CContactDialog*>(dw);
    cd->onOk(0);
    EXPECT_EQ(cd->modalDone, 0);
    EXPECT_TRUE(cd->numberField->edit->has(kCsFocused));
    // Four is the whole length of "bad;".
    EXPECT_EQ(cd->numberField->edit->selectionEnd - cd->numberField->edit->selectionStart, 4);
    cd->onCancel(0);
  };
  CContactDialog checked(w->hwnd, keep, "x", "bad;");
  // Zero is the result of a cancelled dialog.
  EXPECT_EQ(checked.runModal(), 0);
}

TEST_F(PhoneBookWindowTest, EditRenameAndRemove) {
  CPhoneBookWindow* w = open();
  ASSERT_NE(w, nullptr);
  // A is added last, so it is on top and selected when Ann is added.
  script.steps = {{"B", ""}, {"A", ""}, {"Ann", "1"}};
  w->groupAction(2);
  w->groupAction(2);
  w->contactAction(2);
  ASSERT_EQ(Texts(w->groupList), (Strings{"A", "B"}));

  script.steps = {{"Anna", "11"}, {"Alpha", ""}};
  w->contactAction(1);
  EXPECT_EQ(Texts(w->contactList), (Strings{"Anna (11)"}));
  w->groupAction(1);
  // Renaming keeps the group's place; it does not move to the top as a new one would.
  EXPECT_EQ(Texts(w->groupList), (Strings{"Alpha", "B"}));

  // Cancel in the question keeps the contact; Ok removes it.
  script.answer = 0;
  w->contactAction(3);
  EXPECT_EQ(w->contactList->count(), 1);
  script.answer = 1;
  w->contactAction(3);
  EXPECT_EQ(w->contactList->count(), 0);
  ASSERT_EQ(script.questions.size(), 2u);
  // The question quotes the list line, which has brackets of its own, hence the doubled ones.
  EXPECT_EQ(script.questions[0], "Do you want to remove contact\n     (Anna (11))?");

  // Removing the selected group selects the first one left; with none left both lists are empty.
  w->groupAction(3);
  EXPECT_EQ(script.questions.back(), "Do you want to remove group\n     (Alpha)?");
  EXPECT_EQ(Texts(w->groupList), (Strings{"B"}));
  EXPECT_EQ(w->selectedGroup()->name, std::string("B"));
  w->groupAction(3);
  EXPECT_EQ(w->groupList->count(), 0);
  EXPECT_EQ(w->contactList->count(), 0);
  EXPECT_EQ(w->selectedGroup(), nullptr);
  EXPECT_EQ(ReadAll(File("phonebook.xml")).find("name=\"B\""), std::string::npos);
}

}  // namespace
}  // namespace zolu::test
