/*
 * Feeds short documents to the XML reader and checks the tree it builds, or the message it prints
 * when it refuses one, then checks the writer and the functions that edit a tree. A helper saves
 * the text in a temporary folder, reads it back and returns the tree together with the captured
 * output. A tree that comes back belongs to the test, which frees it after the last look at its
 * strings. The colour and value-copy tests work on plain strings and need no file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/xml_reader.h"
#include "storage/xml_tree.h"
#include "storage/xml_writer.h"
#include "storage_test_files.h"

namespace zolu {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// What one read gave: the tree, null when the document was refused, and the text printed
// meanwhile. Nothing is freed here, so the caller passes root to FreeTree.
struct ReadResult {
  XmlNode* root;
  std::string output;
};

ReadResult ReadText(const TempFolder& folder, const std::string& text) {
  std::string path = folder.File("doc.xml");
  WriteBytes(path, text);
  testing::internal::CaptureStdout();
  XmlNode* root = ReadXmlFile(path.c_str());
  // Printed text may still sit in the stdio buffer; flushing moves it to the captured stream
  // before that is collected.
  std::fflush(stdout);
  return {root, testing::internal::GetCapturedStdout()};
}

std::string Name(const XmlNode* n) { return n ? std::string(n->name, n->nameLength) : "<none>"; }
// The empty literal stands in for null text, which works as long as the length is then 0. Unlike
// in Name, the node itself must not be null.
std::string Text(const XmlNode* n) { return std::string(n->text ? n->text : "", n->textLength); }

struct ErrorCase {
  const char* what;
  // A std::string so that a NUL byte can be part of the document: that case passes its length, 10,
  // because a plain literal would end after "<a>x".
  std::string document;
  const char* output;  // what the reader prints
};

TEST(XmlReader, EveryErrorGivesANullTreeAndItsText) {
  const ErrorCase cases[] = {
      {"text before the first tag", "  hello<a/>", "invalid start of document"},
      {"control byte in a value", "<a b=\"x\x01\"/>\r\n", " Error found > 32!\n"},
      {"NUL byte in text", std::string("<a>x\0y</a>", 10), " Error found > 32!\n"},
      {"line break in a value", "<a b=\"x\ny\"/>\r\n", " Error CR or LF found after \"<\"!\n"},
      {"line break in a tag", "<a\r\nb=\"1\"/>", " Error CR or LF found after \"<\"!\n"},
      {"space after <", "< a/>", " Error TAB , SP or EQVAL found after '<'!\n"},
      {"equals after <", "<=a/>", " Error TAB , SP or EQVAL found after '<'!\n"},
      {"< inside a tag", "<a <b/>", " Error \"<\" found - after \"<\"!\n"},
      {"> in text", "<a>x>y</a>", " Error <-not found!\n"},
      {"text after a closing tag", "<a><b/>text\r\n</a>\r\n", " Error after tag close!\n"},
      {"unquoted value", "<a b=c d=\"1\"/>\r\n", " Error not value after vname!\n"},
      {"two values", "<a b=\"x\" \"y\"/>\r\n", " Error value after value!\n"},
      {"single-quoted value", "<a b='x'/>\r\n", " Error value after value!\n"},
      {"text and a child", "<a>text<b/></a>\r\n", " Error open tag after content!\n"},
      {"value without a name", "<a \"x\"/>\r\n", " Error value after tag open!\n"},
      {"valueless attribute", "<a b>x</a>\r\n", " Error unkown token!\n"},
      {"declaration", "<?xml version=\"1.0\"?>\r\n<cfg vers=\"2\"/>\r\n", " Error unkown token!\n"},
      {"wrong sibling close", "<a><b></c><d/></a>\r\n", " Name is b\nCur is /c Error in name of brother!\n"},
      {"wrong close", "<a></b>\r\n", " Name is a\nCur is /b Error tag close name!\n"},
      {"cut-off file", "<a><b/>\r\n", " Error tag close name!\n"},
      {"empty file", "", "invalid start of document"},
      {"slash inside a tag name", "<a/b=\"1\">\r\n</a>\r\n", " Error \"/\" found inside a tag!\n"},
      {"slash after a value", "<a b=\"1\"/c=\"2\"/>\r\n", " Error \"/\" found inside a tag!\n"},
      {"slash inside a closing tag", "<a>\r\n</a/b>\r\n", " Error \"/\" found inside a tag!\n"},
      {"slash and a space", "<a / >\r\n", " Error \"/\" found inside a tag!\n"},
      {"equals after the tag name", "<a>\r\n<b=\"1\"/>\r\n</a>\r\n", " Error \"=\" after the tag name!\n"},
      {"single-quoted value run into a name", "<a k='x\" y=\"z'w=\"1\"/>\r\n", " Error \"=\" out of place!\n"},
      {"quote right after <", "<a>k=<\"c\" k=\"x\">z</a>\r\n", " Error quote without \"=\"!\n"},
      {"quote right after the tag name", "<a\"c\"/>\r\n", " Error quote without \"=\"!\n"},
      {"quote right after an attribute name", "<a b\"c\"/>\r\n", " Error quote without \"=\"!\n"},
      {"empty tag inside text", "<a>x<>y</a>\r\n", " Error empty tag!\n"},
      {"attribute repeated", "<user nick=\"a\" contact=\"1\" contact=\"2\"/>\r\n", " Error attribute repeated!\n"},
      {"equals in a closing tag", "<a>x</b=\"1\"/>\r\n</a>\r\n", " Error \"=\" out of place!\n"},
  };
  TempFolder folder;
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReadResult r = ReadText(folder, c.document);
    EXPECT_EQ(r.root, nullptr);
    // Searches the whole output, because the reader can print more than this text, such as the
    // "root is null" line after a failed parse.
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    FreeTree(r.root);
  }
}

TEST(XmlReader, MissingFileAndParseFailureTexts) {
  TempFolder folder;
  // A missing file is the normal first start: nothing to report.
  testing::internal::CaptureStdout();
  XmlNode* root = ReadXmlFile(folder.File("absent.xml").c_str());
  std::fflush(stdout);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // One that is there but cannot be opened is worth a line.
  WriteBytes(folder.File("plain"), "x");
  testing::internal::CaptureStdout();
  // "plain" is an ordinary file, so a path through it fails as "not a directory" rather than "no
  // such file". That separates the reported case from the silent one.
  root = ReadXmlFile(folder.File("plain/doc.xml").c_str());
  std::fflush(stdout);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "xml file not found");

  ReadResult r = ReadText(folder, "<a></b>");
  EXPECT_EQ(r.root, nullptr);
  EXPECT_NE(r.output.find("root is null"), std::string::npos);
}

TEST(XmlReader, BuildsTheTreeInDocumentOrder) {
  TempFolder folder;
  ReadResult r = ReadText(folder,
                          "\r\n <list>\r\n   <group name=\"A\" x=\"1\">\r\n      <user nick=\"n\" contact=\"c\"/>\r\n"
                          "   </group>\r\n   <group name=\"B\"/>\r\n   <empty></empty>\r\n</list>\r\n");
  ASSERT_NE(r.root, nullptr) << r.output;
  XmlNode* list = r.root;
  EXPECT_STREQ(list->name, "list");  // names are NUL-terminated in place
  EXPECT_EQ(list->parent, nullptr);
  // Siblings follow document order here, the reverse of a tree built with AddChild. The blanks and
  // line breaks between the elements do not become nodes.
  XmlNode* a = list->firstChild;
  ASSERT_NE(a, nullptr);
  XmlNode* b = a->next;
  ASSERT_NE(b, nullptr);
  XmlNode* empty = b->next;
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->next, nullptr);
  EXPECT_EQ(Name(b), "group");
  EXPECT_EQ(b->prev, a);
  EXPECT_EQ(empty->prev, b);
  EXPECT_EQ(a->parent, list);
  EXPECT_EQ(b->parent, list);
  // Attributes are in reverse document order.
  ASSERT_NE(a->attributes, nullptr);
  EXPECT_STREQ(a->attributes->name, "x");
  EXPECT_STREQ(a->attributes->value, "1");
  EXPECT_STREQ(a->attributes->next->name, "name");
  EXPECT_STREQ(a->attributes->next->value, "A");
  XmlNode* user = a->firstChild;
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->parent, a);
  EXPECT_STREQ(FindAttribute(user, "contact")->value, "c");
  // A self-closing element and an empty body both have neither text nor children.
  for (XmlNode* n : {b, empty, user}) {
    EXPECT_EQ(n->textLength, 0u);
    EXPECT_EQ(n->firstChild, nullptr);
  }
  FreeTree(r.root);
}

TEST(XmlReader, TextKeepsItsInnerBlanksAndLineBreaks) {
  TempFolder folder;
  ReadResult r = ReadText(folder, "<a>\r\n  one two\r\n     three  \r\n</a>\r\n");
  ASSERT_NE(r.root, nullptr) << r.output;
  // Trimming touches the two ends and nothing else: the break and five blanks between the lines
  // stay, while those before "one" and after "three" are gone.
  EXPECT_EQ(Text(r.root), "one two\r\n     three");
  FreeTree(r.root);

  r = ReadText(folder, "<a><m n=\"x y\">8C(32),Db</m></a>");
  ASSERT_NE(r.root, nullptr) << r.output;
  EXPECT_EQ(Text(r.root->firstChild), "8C(32),Db");
  EXPECT_STREQ(FindAttribute(r.root->firstChild, "n")->value, "x y");
  FreeTree(r.root);
}

// Inside double quotes the tag characters, a single quote and a tab are plain data. Line breaks
// and a byte such as \x01 stay refused there, as the error table shows.
TEST(XmlReader, ValuesMayHoldWhatTheTagSyntaxUses) {
  TempFolder folder;
  ReadResult r = ReadText(folder, "<a v=\"<b> = / it's\ttab\" e=\"\"/>");
  ASSERT_NE(r.root, nullptr) << r.output;
  EXPECT_STREQ(FindAttribute(r.root, "v")->value, "<b> = / it's\ttab");
  // An empty value is a real empty string; a null pointer would fail this comparison.
  EXPECT_STREQ(FindAttribute(r.root, "e")->value, "");
  FreeTree(r.root);
}

// A document may have more than one top element. The returned pointer is the first, and the others
// follow through next.
TEST(XmlReader, TopLevelElementsAreSiblings) {
  TempFolder folder;
  ReadResult r = ReadText(folder, "<a/>\r\n<b></b>\r\n");
  ASSERT_NE(r.root, nullptr) << r.output;
  EXPECT_EQ(Name(r.root), "a");
  EXPECT_EQ(Name(r.root->next), "b");
  EXPECT_EQ(r.root->next->prev, r.root);
  FreeTree(r.root);
}

TEST(XmlWriter, RoundTripReversesAttributeOrder) {
  TempFolder folder;
  const std::string original =
      "<list>\r\n   <group name=\"A\" id=\"7\">\r\n      <user nick=\"n\" contact=\"100\"/>\r\n   </group>\r\n"
      "   <note>some text\r\n   </note>\r\n</list>\r\n";
  ReadResult r = ReadText(folder, original);
  ASSERT_NE(r.root, nullptr) << r.output;
  std::string once = folder.File("once.xml");
  ASSERT_GT(WriteXmlFile(once.c_str(), r.root), 0);
  FreeTree(r.root);
  // The read reversed the attributes and the writer kept that order, so name, id comes out as id,
  // name.
  EXPECT_EQ(ReadBytes(once),
            "<list>\r\n   <group id=\"7\" name=\"A\">\r\n      <user contact=\"100\" nick=\"n\"/>\r\n   </group>\r\n"
            "   <note>some text\r\n   </note>\r\n</list>\r\n");

  // A second read reverses them again, which restores the original text byte for byte. The note
  // survives both passes because the reader drops the break and blanks after its text and the
  // writer puts them back before the closing tag.
  XmlNode* again = ReadXmlFile(once.c_str());
  ASSERT_NE(again, nullptr);
  std::string twice;
  FormatXmlTree(twice, again);
  FreeTree(again);
  EXPECT_EQ(twice, original);
}

TEST(XmlWriter, FailsWhenTheFileCannotBeCreated) {
  XmlNode* n = AddChild(nullptr, "a");
  EXPECT_EQ(WriteXmlFile("/nonexistent-folder/x.xml", n), -1);
  FreeTree(n);
}

TEST(XmlTree, AttributeAndChildOperations) {
  XmlNode* root = AddChild(nullptr, "list");
  ASSERT_NE(root, nullptr);
  XmlNode* first = AddChild(root, "g");
  XmlNode* second = AddChild(root, "g");
  XmlNode* other = AddChild(root, "G");
  // New children come first.
  EXPECT_EQ(root->firstChild, other);
  EXPECT_EQ(other->next, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->prev, second);

  XmlNodeList* gs = ChildrenNamed(root, "g");  // exact case
  ASSERT_NE(gs, nullptr);
  // The list follows child order, so the newer "g" comes before the older one.
  EXPECT_EQ(gs->node, second);
  ASSERT_NE(gs->next, nullptr);
  EXPECT_EQ(gs->next->node, first);
  EXPECT_EQ(gs->next->next, nullptr);
  // Frees the list but not the nodes it points to, which are still used below.
  FreeNodeList(gs);
  // No match gives a null list, so a caller has to test the pointer before reading node.
  EXPECT_EQ(ChildrenNamed(root, "x"), nullptr);

  XmlAttribute* a = SetAttribute(first, "name", "one");
  SetAttribute(first, "nick", "n");
  EXPECT_STREQ(first->attributes->name, "nick");  // new ones at the head
  // Setting an existing name replaces the value inside the same XmlAttribute, so pointer a stays
  // good although the new value is longer than the old one.
  EXPECT_EQ(SetAttribute(first, "name", "a longer value"), a);
  EXPECT_STREQ(a->value, "a longer value");
  EXPECT_EQ(a->valueLength, 14u);
  EXPECT_EQ(FindAttribute(first, "NAME"), nullptr);
  EXPECT_EQ(FindAttribute(first, "name"), a);

  RemoveNode(second);  // the middle one
  EXPECT_EQ(other->next, first);
  EXPECT_EQ(first->prev, other);
  // The head has no previous sibling to relink, so the parent's firstChild has to move on and the
  // new head's prev has to become null.
  RemoveNode(other);  // the first one
  EXPECT_EQ(root->firstChild, first);
  EXPECT_EQ(first->prev, nullptr);
  FreeTree(root);
}

TEST(XmlTree, RemovingTheFirstReadElementKeepsTheBufferForItsSiblings) {
  TempFolder folder;
  ReadResult r = ReadText(folder, "<a x=\"1\"/>\r\n<b y=\"2\"/>\r\n");
  ASSERT_NE(r.root, nullptr);
  XmlNode* b = r.root->next;
  // The strings of b lie in the text buffer of the same read, so removing the leading element must
  // leave that buffer alive. b was fetched first because r.root must not be read after this.
  RemoveNode(r.root);
  EXPECT_STREQ(FindAttribute(b, "y")->value, "2");  // ASan reports a use after free otherwise
  FreeTree(b);
}

// The first number is the low byte: 16,138,215 is 0x10, 0x8A, 0xD7 and gives 0xD78A10. A part that
// is missing or not a number counts as 0.
TEST(XmlTree, ParseColour) {
  struct {
    const char* text;
    // 0 reads up to the terminator; otherwise just that many characters count, so 5 cuts
    // "1,2,3999" to "1,2,3".
    int length;
    uint32_t value;
  } cases[] = {
      {"16,138,215", 0, 0xD78A10},
      {"130,52,0", 0, 0x003482},
      {"1, 2, 3", 0, 1 + 2 * 256 + 3 * 65536},
      {"1,2,3999", 5, 1 + 2 * 256 + 3 * 65536},
      {"255,0", 0, 255},
      {"", 0, 0},
      {"x,5,6", 0, 5 * 256 + 6 * 65536},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseColour(c.text, c.length), c.value) << c.text;
}

TEST(XmlTree, CopyAttributeValueTrimsAndRefusesLongValues) {
  char value[200];
  XmlAttribute a{};
  a.value = value;
  char out[129];

  std::strcpy(value, " \t x y \r\n");
  a.valueLength = static_cast<uint32_t>(std::strlen(value));
  // The result is the trimmed length: the blank between x and y counts, those at the ends do not.
  EXPECT_EQ(CopyAttributeValue(out, &a), 3);
  EXPECT_STREQ(out, "x y");

  std::memset(value, 'v', 126);
  value[126] = 0;
  a.valueLength = 126;
  // 126 characters is the longest value accepted; with its terminator it fills 127 of the 129
  // bytes in out.
  EXPECT_EQ(CopyAttributeValue(out, &a), 126);
  EXPECT_EQ(std::string(out), std::string(126, 'v'));

  std::strcpy(out, "kept");
  std::memset(value, 'w', 127);
  value[127] = 0;
  a.valueLength = 127;
  // One character more is refused as a whole: out keeps its old text rather than getting a
  // shortened value.
  EXPECT_EQ(CopyAttributeValue(out, &a), -1);
  EXPECT_STREQ(out, "kept");
}

}  // namespace
}  // namespace zolu
