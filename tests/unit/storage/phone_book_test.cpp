/*
 * Exercises the phone book from loading an XML file, through changes to groups and contacts, to
 * the exact bytes saved. Groups and Contacts return lists that the caller frees, while the nodes
 * in them belong to the book, so Shown and Nth can release a list and leave the tree usable. Most
 * edits act on the tree in memory and reach the disk only through SavePhoneBook, which writes to
 * the path given at load. The PhoneBookStore tests cover missing and unreadable files and the
 * rules for characters in names and numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/phone_book.h"
#include "storage_test_files.h"

namespace zolu {
namespace {

using test::Fixture;
using test::ReadBytes;
using test::WriteBytes;

// Takes over the list and frees it, so callers pass a fresh result of Groups or Contacts and must
// not use it afterwards. A null list gives an empty vector.
std::vector<std::string> Shown(XmlNodeList* list, bool groups) {
  std::vector<std::string> out;
  for (XmlNodeList* i = list; i; i = i->next) {
    char text[300];
    groups ? GroupDisplayText(i->node, text, sizeof text) : ContactDisplayText(i->node, text, sizeof text);
    out.push_back(text);
  }
  FreeNodeList(list);
  return out;
}

// Also frees the list it is given, but the returned node stays valid because the book owns it.
// Returns null when the list has n entries or fewer.
XmlNode* Nth(XmlNodeList* list, int n) {
  XmlNodeList* i = list;
  while (i && n-- > 0) i = i->next;
  XmlNode* node = i ? i->node : nullptr;
  FreeNodeList(list);
  return node;
}

// Each test edits its own copy of the fixture file, so saving never alters the original. Output
// printed while loading is captured and dropped.
class PhoneBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("phonebook.xml");
    WriteBytes(path_, ReadBytes(Fixture("phonebook.xml")));
    testing::internal::CaptureStdout();
    // The result is kept rather than asserted here, so that a test can check it itself.
    loaded_ = LoadPhoneBook(book_, path_.c_str());
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { FreePhoneBook(book_); }
  std::string Save() {
    EXPECT_GT(SavePhoneBook(book_), 0);
    return ReadBytes(path_);
  }
  test::TempFolder folder_;
  std::string path_;
  PhoneBook book_;
  int loaded_ = 0;
};

TEST_F(PhoneBookTest, ShowsGroupsAndContactsInFileOrder) {
  ASSERT_EQ(loaded_, 1);
  EXPECT_EQ(Shown(Groups(book_), true), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Shown(Contacts(Nth(Groups(book_), 0)), false),
            (std::vector<std::string>{"Ann (100)", "Bob (sip:bob@example.org)"}));
  // A group without contacts yields a null list, not an allocated empty one.
  EXPECT_EQ(Contacts(Nth(Groups(book_), 1)), nullptr);
}

TEST_F(PhoneBookTest, AddGroupComesFirstAndIsWritten) {
  // New groups go in front of the existing ones. The expected file also shows that the note
  // element, which is not listed as a group, survives a save.
  ASSERT_NE(AddGroup(book_, "C"), nullptr);
  EXPECT_EQ(Shown(Groups(book_), true), (std::vector<std::string>{"C", "A", "B"}));
  // Written once, the read elements have their attributes in reverse order.
  EXPECT_EQ(Save(),
            "<list>\r\n   <group name=\"C\"/>\r\n   <group name=\"A\">\r\n"
            "      <user nick=\"Ann\" contact=\"100\"/>\r\n      <user nick=\"Bob\" contact=\"sip:bob@example.org\"/>\r\n"
            "   </group>\r\n   <group name=\"B\"/>\r\n   <note kind=\"kept\">not shown\r\n   </note>\r\n</list>\r\n");
}

TEST_F(PhoneBookTest, RenameFindsTheFirstGroupWithTheOldName) {
  EXPECT_EQ(RenameGroup(book_, "B", "A"), 0);  // a name another group has is allowed
  EXPECT_EQ(Shown(Groups(book_), true), (std::vector<std::string>{"A", "A"}));
  // Two groups are now called "A". Only the first in file order, the former "A", is renamed; the
  // other keeps the name.
  EXPECT_EQ(RenameGroup(book_, "A", "First"), 0);
  EXPECT_EQ(Shown(Groups(book_), true), (std::vector<std::string>{"First", "A"}));
  EXPECT_EQ(RenameGroup(book_, "missing", "X"), -1);
  // "firs" differs from "First" in case and in length, so neither a caseless nor a prefix match
  // may succeed.
  EXPECT_EQ(RenameGroup(book_, "firs", "X"), -1);  // byte for byte
  const std::string saved = Save();
  // The open tag belongs to the group with contacts and the self-closed one to the empty group,
  // which proves which of the two was renamed.
  EXPECT_NE(saved.find("   <group name=\"First\">\r\n"), std::string::npos);
  EXPECT_NE(saved.find("   <group name=\"A\"/>\r\n"), std::string::npos);
}

TEST_F(PhoneBookTest, RemoveGroupTakesItsContactsOutOfTheFile) {
  RemoveGroup(Nth(Groups(book_), 0));
  EXPECT_EQ(Save(), "<list>\r\n   <group name=\"B\"/>\r\n   <note kind=\"kept\">not shown\r\n   </note>\r\n</list>\r\n");
}

TEST_F(PhoneBookTest, ContactOperations) {
  XmlNode* b = Nth(Groups(book_), 1);
  XmlNode* carl = AddContact(b, "Carl", "+371 0");
  ASSERT_NE(carl, nullptr);
  // Contacts are also added at the front, so Dina comes before Carl.
  AddContact(b, "Dina", "200");
  EXPECT_EQ(Shown(Contacts(b), false), (std::vector<std::string>{"Dina (200)", "Carl (+371 0)"}));
  EXPECT_NE(Save().find("   <group name=\"B\">\r\n      <user contact=\"200\" nick=\"Dina\"/>\r\n"
                        "      <user contact=\"+371 0\" nick=\"Carl\"/>\r\n   </group>\r\n"),
            std::string::npos);

  // Editing changes the node in place: it keeps its position as last in the group, and the pointer
  // from AddContact remains usable after the save.
  EXPECT_EQ(EditContact(carl, "Karl", "300"), 0);
  EXPECT_NE(Save().find("      <user contact=\"300\" nick=\"Karl\"/>\r\n   </group>\r\n"), std::string::npos);

  RemoveContact(Nth(Contacts(Nth(Groups(book_), 0)), 0));  // Ann
  RemoveContact(carl);
  EXPECT_EQ(Save(),
            "<list>\r\n   <group name=\"A\">\r\n      <user nick=\"Bob\" contact=\"sip:bob@example.org\"/>\r\n"
            "   </group>\r\n   <group name=\"B\">\r\n      <user contact=\"200\" nick=\"Dina\"/>\r\n   </group>\r\n"
            "   <note kind=\"kept\">not shown\r\n   </note>\r\n</list>\r\n");
  // A null group is refused with a null result instead of a crash.
  EXPECT_EQ(AddContact(nullptr, "x", "1"), nullptr);
}

TEST_F(PhoneBookTest, DisplayTextsShowWhatExists) {
  XmlNode* g = AddGroup(book_, "G");
  // AddChild builds a bare element with no attributes, which AddContact cannot do since it takes
  // both values.
  XmlNode* c = AddChild(g, "user");
  char text[64];
  EXPECT_EQ(ContactDisplayText(c, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  SetAttribute(c, "contact", "123");
  // Without a nick the leading space remains: one space plus "(123)" makes 6 characters.
  EXPECT_EQ(ContactDisplayText(c, text, sizeof text), 6);
  EXPECT_STREQ(text, " (123)");
  XmlNode* n = AddChild(g, "user");
  SetAttribute(n, "nick", "Only");
  ContactDisplayText(n, text, sizeof text);
  EXPECT_STREQ(text, "Only");
  XmlNode* unnamed = AddChild(book_.root, "group");
  GroupDisplayText(unnamed, text, sizeof text);
  EXPECT_STREQ(text, "");
  SetAttribute(n, "contact", "a-long-number");
  // The full text "Only (a-long-number)" has 20 characters. A buffer of 8 holds 7 and the
  // terminator, and the return value counts what was stored, not what was needed.
  EXPECT_EQ(ContactDisplayText(n, text, 8), 7);  // cut to the buffer
  EXPECT_STREQ(text, "Only (a");
}

TEST(PhoneBookStore, MissingFileStartsEmptyAndTheFirstGroupMakesABook) {
  test::TempFolder folder;
  PhoneBook book;
  testing::internal::CaptureStdout();
  // A missing file returns 0, yet the book remembers the path, since the save below creates the
  // file there.
  EXPECT_EQ(LoadPhoneBook(book, folder.File("phonebook.xml").c_str()), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Groups(book), nullptr);
  // There is no root element yet, so adding the first group has to create the list element as
  // well.
  ASSERT_NE(AddGroup(book, "Friends"), nullptr);
  EXPECT_GT(SavePhoneBook(book), 0);
  EXPECT_EQ(ReadBytes(folder.File("phonebook.xml")), "<list>\r\n   <group name=\"Friends\"/>\r\n</list>\r\n");
  FreePhoneBook(book);
}

TEST(PhoneBookStore, AnUnreadableFileIsKeptAsideAtTheFirstSave) {
  test::TempFolder folder;
  const std::string path = folder.File("phonebook.xml");
  // The closing tags are absent, so the file cannot be parsed and loading returns 0.
  WriteBytes(path, "<list>\r\n   <group name=\"A\">\r\n");
  PhoneBook book;
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadPhoneBook(book, path.c_str()), 0);
  testing::internal::GetCapturedStdout();
  AddGroup(book, "New");
  EXPECT_GT(SavePhoneBook(book), 0);
  EXPECT_EQ(ReadBytes(path + ".bad"), "<list>\r\n   <group name=\"A\">\r\n");
  // A second save must not move the file again, or the good file from the first save would replace
  // the kept original in .bad.
  AddGroup(book, "Newer");
  EXPECT_GT(SavePhoneBook(book), 0);
  EXPECT_EQ(ReadBytes(path + ".bad"), "<list>\r\n   <group name=\"A\">\r\n");  // only once
  EXPECT_EQ(ReadBytes(path), "<list>\r\n   <group name=\"Newer\"/>\r\n   <group name=\"New\"/>\r\n</list>\r\n");
  FreePhoneBook(book);
}

TEST(PhoneBookStore, CharacterRules) {
  // Each row gives one text and the expected verdict of both checks, as the two accept different
  // characters: '@' and ':' suit a number but not a nick, while an inner space is the reverse.
  struct {
    const char* text;
    bool groupOrNick;
    bool number;
  } cases[] = {
      {"Ann", true, true},
      {"  Ann Lee \t\r\n", true, false},  // inner space: fine for a nick, not for a number
      {"", true, false},
      {"   ", true, false},
      {"Tom & Jerry", false, false},
      {"a<b", false, false},
      {"x\"y", false, false},
      {"it's", false, false},
      {"semi;", false, false},
      {"sip:bob.lee@example.org", false, true},
      {"+371 2000", true, false},
      {"+371-2000(1)#", false, true},
      {"user_1.2", true, true},
      {"\xe2\xef\xf0", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidGroupOrNick(c.text), c.groupOrNick) << c.text;
    EXPECT_EQ(IsValidNumber(c.text), c.number) << c.text;
  }
  // Each character sits between two letters, so the refusal cannot come from an empty or blank
  // text.
  for (char refused : std::string("<>=:~!@#$%^&()/\\\"';|")) {
    std::string s = std::string("a") + refused + "b";
    EXPECT_FALSE(IsValidGroupOrNick(s.c_str())) << s;
  }
  // TrimBlanks edits the text in place, so this is a writable array rather than a pointer to a
  // literal. It returns the new length, here 7 + 1 + 4 = 12.
  char text[] = " \t trimmed text \r\n";
  EXPECT_EQ(TrimBlanks(text), 12);
  EXPECT_STREQ(text, "trimmed text");
}

}  // namespace
}  // namespace zolu
