/*
 * Edits a tree of groups and contacts in memory and moves it to and from one file. Loading
 * replaces the whole tree, the editing functions change its nodes directly, and the file changes
 * only when SavePhoneBook writes the tree back. The node pointers handed out belong to the tree,
 * so they are dead once the node is removed or the book is loaded again or freed. The text checks
 * and the trimming at the end work on plain strings and don't touch the book.
 */
#include "storage/phone_book.h"

#include <cstdio>
#include <cstring>

#include "platform/paths.h"
#include "storage/xml_reader.h"
#include "storage/xml_writer.h"

namespace zolu {

namespace {

// The span of `text` without the blanks at its ends.
void Trimmed(const char* text, const char** start, size_t* length) {
  const char* s = text ? text : "";
  size_t n = std::strlen(s);
  while (n > 0 && IsXmlBlank(*s)) ++s, --n;
  while (n > 0 && IsXmlBlank(s[n - 1])) --n;
  *start = s;
  *length = n;
}

// snprintf returns the length the full text would need, so a cut text is reported as size - 1:
// "Anna (12)" needs 9, and with size 8 the result is 7.
int Format(char* out, int size, const char* format, int l1, const char* t1, int l2, const char* t2) {
  if (!out || size <= 0) return -1;
  int n = std::snprintf(out, static_cast<size_t>(size), format, l1, t1, l2, t2);
  return n < 0 ? -1 : (n < size ? n : size - 1);
}

}  // namespace

int LoadPhoneBook(PhoneBook& book, const char* path) {
  FreePhoneBook(book);
  book.path = path ? path : "";
  book.root = ReadXmlFile(path);
  book.keepUnreadable = !book.root && path && FileExists(path);
  return book.root ? 1 : 0;
}

void FreePhoneBook(PhoneBook& book) {
  FreeTree(book.root);
  book.root = nullptr;
}

XmlNodeList* Groups(const PhoneBook& book) { return ChildrenNamed(book.root, "group"); }

XmlNodeList* Contacts(const XmlNode* group) { return ChildrenNamed(group, "user"); }

XmlNode* AddGroup(PhoneBook& book, const char* name) {
  if (!book.root) book.root = AddChild(nullptr, "list");
  XmlNode* group = AddChild(book.root, "group");
  if (group) SetAttribute(group, "name", name ? name : "");
  return group;
}

int RenameGroup(PhoneBook& book, const char* oldName, const char* newName) {
  if (!oldName) return -1;
  for (XmlNode* g = book.root ? book.root->firstChild : nullptr; g; g = g->next) {
    // The length is compared before the bytes, here and for the value below, so memcmp never reads
    // past a shorter text.
    if (g->nameLength != 5 || std::memcmp(g->name, "group", 5) != 0) continue;
    const XmlAttribute* a = FindAttribute(g, "name");
    if (a && a->valueLength == std::strlen(oldName) && std::memcmp(a->value, oldName, a->valueLength) == 0)
      return SetAttribute(g, "name", newName ? newName : "") ? 0 : -1;
  }
  return -1;
}

void RemoveGroup(XmlNode* group) { RemoveNode(group); }

XmlNode* AddContact(XmlNode* group, const char* nick, const char* number) {
  if (!group) return nullptr;
  XmlNode* contact = AddChild(group, "user");
  if (contact) EditContact(contact, nick, number);
  return contact;
}

int EditContact(XmlNode* contact, const char* nick, const char* number) {
  if (!contact) return -1;
  bool ok = SetAttribute(contact, "nick", nick ? nick : "") != nullptr;
  // `ok` stands last so that the number is stored even when storing the nick failed.
  ok = SetAttribute(contact, "contact", number ? number : "") != nullptr && ok;
  return ok ? 0 : -1;
}

void RemoveContact(XmlNode* contact) { RemoveNode(contact); }

int SavePhoneBook(PhoneBook& book) {
  if (book.path.empty()) return -1;
  if (book.keepUnreadable) {
    // The rename comes before the write to the same path. The flag is then cleared so that a later
    // save doesn't move the newly written file aside.
    std::rename(book.path.c_str(), (book.path + ".bad").c_str());
    book.keepUnreadable = false;
  }
  return WriteXmlFile(book.path.c_str(), book.root);
}

int GroupDisplayText(const XmlNode* group, char* out, int size) {
  const XmlAttribute* a = FindAttribute(group, "name");
  return Format(out, size, "%.*s%.*s", a ? static_cast<int>(a->valueLength) : 0, a ? a->value : "", 0, "");
}

int ContactDisplayText(const XmlNode* contact, char* out, int size) {
  const XmlAttribute* nick = FindAttribute(contact, "nick");
  const XmlAttribute* number = FindAttribute(contact, "contact");
  int nickLength = nick ? static_cast<int>(nick->valueLength) : 0;
  const char* nickText = nick ? nick->value : "";
  // Only a missing number drops the brackets; an empty one shows as "Anna ()".
  if (!number) return Format(out, size, "%.*s%.*s", nickLength, nickText, 0, "");
  return Format(out, size, "%.*s (%.*s)", nickLength, nickText, static_cast<int>(number->valueLength),
                number->value);
}

bool IsValidGroupOrNick(const char* text) {
  const char* s;
  size_t n;
  Trimmed(text, &s, &n);
  static const char kRefused[] = "<>=:~!@#$%^&()/\\\"';|";
  // Blanks inside the text and bytes above 0x7F pass, so names in a Baltic code page are accepted.
  for (size_t i = 0; i < n; ++i)
    if (std::memchr(kRefused, s[i], sizeof kRefused - 1)) return false;
  return true;
}

bool IsValidNumber(const char* text) {
  const char* s;
  size_t n;
  Trimmed(text, &s, &n);
  if (n == 0) return false;
  static const char kAllowed[] =
      "@qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM1234567_890.+-()#:";
  // Blanks inside the text are not in the list: " +37120 " passes after trimming, "+371 20" does
  // not.
  for (size_t i = 0; i < n; ++i)
    if (!std::memchr(kAllowed, s[i], sizeof kAllowed - 1)) return false;
  return true;
}

int TrimBlanks(char* text) {
  if (!text) return 0;
  const char* s;
  size_t n;
  Trimmed(text, &s, &n);
  // Source and target can overlap, which memcpy doesn't allow; "  ab " becomes "ab" and 2 is
  // returned.
  std::memmove(text, s, n);
  text[n] = 0;
  return static_cast<int>(n);
}

}  // namespace zolu
