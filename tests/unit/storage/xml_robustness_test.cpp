// Cut-off, garbage and hostile inputs must never crash the readers (run under ASan).
#include <gtest/gtest.h>

#include <random>
#include <string>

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
