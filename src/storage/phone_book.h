// phonebook.xml: groups ("group", attribute "name") under the root "list", each holding
// contacts ("user", attributes "nick" and "contact"). Elements and attributes of other
// names are kept and written back. Every change is followed by SavePhoneBook.
#pragma once
#include <string>

#include "storage/xml_tree.h"

namespace zolu {

struct PhoneBook {
  XmlNode* root = nullptr;  // none when the file is missing or unreadable
  std::string path;
  // The file existed but could not be read: it is kept as "<path>.bad" at the first save.
  bool keepUnreadable = false;
};

// Returns 1 when the file was read, 0 when the book starts empty.
int LoadPhoneBook(PhoneBook& book, const char* path);
void FreePhoneBook(PhoneBook& book);

// The groups / contacts in order; free with FreeNodeList. nullptr when none.
XmlNodeList* Groups(const PhoneBook& book);
XmlNodeList* Contacts(const XmlNode* group);

// The new group, first in the list; a book without a root gets a "list" root first.
XmlNode* AddGroup(PhoneBook& book, const char* name);
// The first group named `oldName` (byte for byte) is renamed. Returns 0, or -1 when none.
int RenameGroup(PhoneBook& book, const char* oldName, const char* newName);
void RemoveGroup(XmlNode* group);
// The new contact, first in the group; nullptr without a group.
XmlNode* AddContact(XmlNode* group, const char* nick, const char* number);
int EditContact(XmlNode* contact, const char* nick, const char* number);
void RemoveContact(XmlNode* contact);
// Returns the byte count, or -1 (the change then stays in memory only).
int SavePhoneBook(PhoneBook& book);

// What the lists show: a group's name; a contact's "nick (number)", or the part that
// exists. Return the length written (truncated to size - 1).
int GroupDisplayText(const XmlNode* group, char* out, int size);
int ContactDisplayText(const XmlNode* contact, char* out, int size);

// The edit dialogs' checks, on the text after trimming spaces, tabs, CR and LF.
// A group name or nick must hold none of <>=:~!@#$%^&()/\"';| (empty is accepted);
// a number must not be empty and holds only letters, digits and @_.+-()#: .
bool IsValidGroupOrNick(const char* text);
bool IsValidNumber(const char* text);
// Trims the blanks at both ends in place; returns the new length.
int TrimBlanks(char* text);

}  // namespace zolu
