// Cut-off, garbage and hostile inputs must never crash the readers (run under ASan).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/config_file.h"
#include "storage/phone_book.h"
#include "storage/xml_reader.h"
#include "storage/xml_writer.h"
#include "storage_test_files.h"

namespace zolu {
namespace {

using test::Fixture;
using test::ReadBytes;
using test::WriteBytes;

// Parses, and when a tree comes back, checks it can be written and read again.
bool ParsesAndRoundTrips(const std::string& bytes) {
  XmlNode* root = ParseXmlText(bytes.data(), bytes.size());
  if (!root) return false;
  std::string written;
  FormatXmlTree(written, root);
  FreeTree(root);
  XmlNode* again = ParseXmlText(written.data(), written.size());
  EXPECT_NE(again, nullptr) << written;
  std::string rewritten;
  FormatXmlTree(rewritten, again);
  FreeTree(again);
  // Written twice, attribute order is back where the first write had it reversed from.
  XmlNode* third = ParseXmlText(rewritten.data(), rewritten.size());
  std::string thrice;
  FormatXmlTree(thrice, third);
  FreeTree(third);
  EXPECT_EQ(thrice, written);
  return true;
}

TEST(XmlRobustness, EveryTruncationOfTheStoredFiles) {
  for (const char* name : {"default_config.xml", "phonebook.xml"}) {
    const std::string full = ReadBytes(Fixture(name));
    ASSERT_FALSE(full.empty()) << name;
    testing::internal::CaptureStdout();
    // Only cuts inside the line break after the last closing tag still read.
    const size_t complete = full.rfind('>') + 1;
    for (size_t n = 0; n < full.size(); ++n) EXPECT_EQ(ParsesAndRoundTrips(full.substr(0, n)), n >= complete) << n;
    bool whole = ParsesAndRoundTrips(full);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(whole) << name;
  }
}

TEST(XmlRobustness, RandomBytes) {
  std::mt19937 random(20261222);
  const std::string alphabet = "<>/=\"' \t\r\nab\x01\xe2";
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3000; ++i) {
    std::string bytes(random() % 200, ' ');
    bool xmlish = i % 2 == 0;
    for (char& c : bytes)
      c = xmlish ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
    if (xmlish && !bytes.empty()) bytes[0] = '<';
    ParsesAndRoundTrips(bytes);
  }
  // Mutations of a valid file: flip, drop or insert one byte.
  const std::string full = ReadBytes(Fixture("default_config.xml"));
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = full;
    size_t at = random() % bytes.size();
    switch (i % 3) {
      case 0: bytes[at] = static_cast<char>(random() % 256); break;
      case 1: bytes.erase(at, 1); break;
      default: bytes.insert(at, 1, alphabet[random() % alphabet.size()]); break;
    }
    ParsesAndRoundTrips(bytes);
  }
  testing::internal::GetCapturedStdout();
}

// A tree as plain values, for comparing two reads. A read tree holds attributes
// in reverse document order and the writer keeps list order, so each read of a
// written tree reverses them once more: `reversed` puts them in document order.
struct PlainNode {
  std::string name, text;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<PlainNode> children;
  bool operator==(const PlainNode&) const = default;
};

std::vector<PlainNode> Plain(const XmlNode* first, bool reversed) {
  std::vector<PlainNode> list;
  for (const XmlNode* n = first; n; n = n->next) {
    PlainNode p;
    p.name.assign(n->name ? n->name : "", n->nameLength);
    p.text.assign(n->text ? n->text : "", n->textLength);
    for (const XmlAttribute* a = n->attributes; a; a = a->next)
      p.attributes.emplace_back(std::string(a->name, a->nameLength), std::string(a->value ? a->value : "", a->valueLength));
    if (reversed) std::reverse(p.attributes.begin(), p.attributes.end());
    p.children = Plain(n->firstChild, reversed);
    list.push_back(std::move(p));
  }
  return list;
}

// One random element of a document that is mostly well formed: names, values and
// texts drawn from bytes that matter to the reader.
void RandomElement(std::mt19937& random, std::string& out, int depth) {
  static const std::string pieces[] = {"a", "b", "cfg", "/", "=", "\"", "'", " ", "\t", "?", "!", "-", "\xe2", "x1"};
  auto word = [&](int most) {
    std::string w;
    int n = static_cast<int>(random() % most);
    for (int i = 0; i < n; ++i) w += random() % 4 ? std::string(1, "abcxyz"[random() % 6]) : pieces[random() % 14];
    return w;
  };
  std::string name = "n" + word(4);
  out += std::string(static_cast<size_t>(depth) * 3, ' ') + "<" + name;
  int attributes = static_cast<int>(random() % 4);
  for (int i = 0; i < attributes; ++i) out += " " + ("k" + word(3)) + "=\"" + word(6) + "\"";
  switch (random() % 3) {
    case 0: out += "/>\r\n"; return;
    case 1: out += ">" + word(8) + "</" + name + ">\r\n"; return;
    default: {
      out += ">\r\n";
      int children = depth < 4 ? static_cast<int>(random() % 4) : 0;
      for (int i = 0; i < children; ++i) RandomElement(random, out, depth + 1);
      out += std::string(static_cast<size_t>(depth) * 3, ' ') + "</" + name + ">\r\n";
    }
  }
}

// Whatever the reader accepts, the writer must save in a form the reader reads
// back as the same tree: otherwise one save loses a hand-edited file.
TEST(XmlRobustness, ReadWriteReadGivesTheSameTree) {
  std::mt19937 random(16);
  const std::string alphabet = "<>/=\"' \t\r\nab?";
  const std::string fixture = ReadBytes(Fixture("phonebook.xml"));
  ASSERT_FALSE(fixture.empty());
  testing::internal::CaptureStdout();
  int read = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string doc;
    if (i % 2) {
      RandomElement(random, doc, 0);
    } else {
      doc = fixture;
    }
    // Mutate a few bytes: flip to a byte that matters, drop one, or insert one.
    int mutations = static_cast<int>(random() % 3);
    for (int m = 0; m < mutations && !doc.empty(); ++m) {
      size_t at = random() % doc.size();
      switch (random() % 3) {
        case 0: doc[at] = alphabet[random() % alphabet.size()]; break;
        case 1: doc.erase(at, 1); break;
        default: doc.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
    }
    XmlNode* first = ParseXmlText(doc.data(), doc.size());
    if (!first) continue;
    ++read;
    std::string written;
    FormatXmlTree(written, first);
    XmlNode* second = ParseXmlText(written.data(), written.size());
    bool same = second && Plain(second, false) == Plain(first, true);
    FreeTree(first);
    FreeTree(second);
    if (!same) {
      testing::internal::GetCapturedStdout();
      FAIL() << "read:\n" << doc << "\nwritten:\n" << written;
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_GT(read, 10000);  // the property was put to the test
}

TEST(XmlRobustness, DeepNestingIsRefusedNotOverflowed) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  testing::internal::CaptureStdout();
  EXPECT_EQ(ParseXmlText(deep.data(), deep.size()), nullptr);
  std::string fine;
  for (int i = 0; i < 100; ++i) fine += "<a>";
  fine += "<b/>";
  for (int i = 0; i < 100; ++i) fine += "</a>";
  XmlNode* root = ParseXmlText(fine.data(), fine.size());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(root, nullptr);
  FreeTree(root);
}

class StoreRobustness : public test::StorageTest {};

TEST_F(StoreRobustness, CutOffOrGarbageConfigGetsTheDefaults) {
  const std::string full = ReadBytes(Fixture("default_config.xml"));
  const std::string path = folder_.File("config.xml");
  std::mt19937 random(7);
  testing::internal::CaptureStdout();
  for (size_t n = 0; n < full.size(); n += 7) {
    std::string bytes = full.substr(0, n);
    if (n % 2) bytes += static_cast<char>(random() % 256);
    WriteBytes(path, bytes);
    ResetConfigForStart();
    LocalCodecList codecs{};
    int rc = LoadConfig(path.c_str(), codecs);
    if (rc == 0) {
      EXPECT_EQ(ReadBytes(path), full) << n;  // defaults written at once
      EXPECT_EQ(appConfig.sipport, 5060);
    }
    EXPECT_GE(codecs.count, 2);
    EXPECT_LE(codecs.count, 6);
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(StoreRobustness, CutOffPhoneBookStartsEmpty) {
  const std::string full = ReadBytes(Fixture("phonebook.xml"));
  const std::string path = folder_.File("phonebook.xml");
  const size_t complete = full.rfind('>') + 1;
  testing::internal::CaptureStdout();
  for (size_t n = 0; n < complete; ++n) {
    WriteBytes(path, full.substr(0, n));
    PhoneBook book;
    EXPECT_EQ(LoadPhoneBook(book, path.c_str()), 0) << n;
    EXPECT_EQ(book.root, nullptr);
    FreePhoneBook(book);
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace zolu
