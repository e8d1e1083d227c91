/*
 * Checks how a password is sealed with a key file, stored as hex text in config.xml and read back.
 * The first tests call ProtectSecret and UnprotectSecret directly, the next hand stored text to
 * DecodeStoredPassword, and the last go through SaveConfig and a reload. The key path and
 * appConfig are state shared across these calls, so a test sets the path or the password before
 * the call that uses it. LegacyForm rebuilds the older encoding, which saving replaces with the
 * protected form.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/secret/secret.h"
#include "storage/config_file.h"
#include "storage/stored_password.h"
#include "storage_test_files.h"

namespace zolu {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Tests here look for secret.key in folder_ without setting the path themselves, so they depend on
// the base fixture having pointed the key path there.
class SecretTest : public test::StorageTest {};

TEST_F(SecretTest, KeyFileIsCreatedPrivateAndReused) {
  const std::string key = folder_.File("secret.key");
  uint8_t blob[64];
  int n = ProtectSecret("hello", 5, "ctx", 3, blob, sizeof blob);
  ASSERT_EQ(n, 5 + kSecretOverhead);
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, kSecretKeyBytes);
  const std::string keyBytes = ReadBytes(key);

  char plain[16] = {};
  EXPECT_EQ(UnprotectSecret(blob, static_cast<size_t>(n), "ctx", 3, plain, sizeof plain), 5);
  EXPECT_EQ(std::string(plain, 5), "hello");
  uint8_t second[64];
  ASSERT_EQ(ProtectSecret("hello", 5, "ctx", 3, second, sizeof second), n);
  EXPECT_EQ(ReadBytes(key), keyBytes);                   // the key is not replaced
  EXPECT_NE(std::memcmp(blob, second, static_cast<size_t>(n)), 0);  // a fresh nonce each time
}

TEST_F(SecretTest, ChangedBlobWrongContextOrOtherKeyFail) {
  uint8_t blob[64];
  int n = ProtectSecret("hello", 5, "ctx", 3, blob, sizeof blob);
  ASSERT_GT(n, 0);
  char plain[16];
  // One bit is flipped at the first byte, at offset kSecretNonceBytes and at the last byte, so
  // damage in different regions of the blob must each be noticed.
  for (int i : {0, kSecretNonceBytes, n - 1}) {
    blob[i] ^= 1;
    EXPECT_EQ(UnprotectSecret(blob, static_cast<size_t>(n), "ctx", 3, plain, sizeof plain), -1) << i;
    // A second XOR restores the byte, so each round tests a single changed bit and the blob is
    // intact again for the checks after the loop.
    blob[i] ^= 1;
  }
  // The context must match byte for byte: "ctX" differs from "ctx" only in case. The next check
  // drops the blob's last byte instead.
  EXPECT_EQ(UnprotectSecret(blob, static_cast<size_t>(n), "ctX", 3, plain, sizeof plain), -1);
  EXPECT_EQ(UnprotectSecret(blob, static_cast<size_t>(n) - 1, "ctx", 3, plain, sizeof plain), -1);

  // No file exists at this path, so unprotecting has no key to work with and must return -1.
  SetSecretKeyPath(folder_.File("other.key").c_str());
  EXPECT_EQ(UnprotectSecret(blob, static_cast<size_t>(n), "ctx", 3, plain, sizeof plain), -1);
  // Reading never creates a key.
  EXPECT_FALSE(std::ifstream(folder_.File("other.key")).good());
}

TEST_F(SecretTest, AKeyOthersCanReadIsNotUsed) {
  const std::string key = folder_.File("secret.key");
  WriteBytes(key, std::string(kSecretKeyBytes, 'k'));
  ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
  uint8_t blob[64];
  EXPECT_EQ(ProtectSecret("x", 1, nullptr, 0, blob, sizeof blob), -1);
  // The key bytes stay the same and only the mode changes, which ties the earlier refusal to the
  // permissions.
  ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
  EXPECT_GT(ProtectSecret("x", 1, nullptr, 0, blob, sizeof blob), 0);
  // A key of the wrong size is refused as well.
  WriteBytes(key, "short");
  EXPECT_EQ(ProtectSecret("x", 1, nullptr, 0, blob, sizeof blob), -1);
}

TEST_F(SecretTest, EnvironmentChoosesTheKeyFile) {
  // A null path drops the explicit setting, so that the environment variable decides.
  SetSecretKeyPath(nullptr);
  const std::string key = folder_.File("env.key");
  ASSERT_EQ(::setenv("ZOLU_SECRET_KEY_FILE", key.c_str(), 1), 0);
  // From here on the checks are EXPECT, so a failure still reaches unsetenv and the variable does
  // not stay set for later tests in this process.
  EXPECT_EQ(SecretKeyPath(), key);
  uint8_t blob[64];
  EXPECT_GT(ProtectSecret("x", 1, nullptr, 0, blob, sizeof blob), 0);
  EXPECT_TRUE(std::ifstream(key).good());
  ::unsetenv("ZOLU_SECRET_KEY_FILE");
}

// The older stored form, as documented beside the decoder.
std::string LegacyForm(const std::string& password) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  unsigned first = 0;
  for (size_t i = 0; i < password.size(); ++i) {
    unsigned c = static_cast<unsigned char>(password[i]);
    // Even and odd positions use different formulas, both reduced to a byte. At i = 1 the offset
    // is 5 + 3 + 0x11 = 0x19, so 'a' (0x61) is stored as 0x7a.
    unsigned offset = (i % 2 == 0 ? 3 * i * i + 7 * i + 0x5A : 5 * i * i + 3 * i + 0x11) & 0xFF;
    unsigned b1 = (c + offset) & 0xFF;
    if (i == 0) first = b1;
    // The filler ties each character to the password length and the first stored byte. For 'P' in
    // a 7-character password: 0x50 ^ 0xcb ^ 0xaa = 0x31, so the text starts "aa31".
    unsigned filler = (c ^ (password.size() * 0x1D) ^ first) & 0xFF;
    for (unsigned b : {b1, filler}) {
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out;
}

std::string Decoded(const std::string& value) {
  char password[kPasswordMax + 1];
  // Old content is put in the buffer first, so a decoder that fails without clearing it would
  // return "previous" instead of an empty string.
  std::strcpy(password, "previous");
  DecodeStoredPassword(value.data(), value.size(), password);
  return password;
}

TEST_F(SecretTest, OlderFormReads) {
  EXPECT_EQ(Decoded("aa317a00a9547c54c6411416d283"), "Pa55 w\xe2");  // worked out by hand
  std::mt19937 random(5);
  for (int i = 0; i < 200; ++i) {
    std::string p(1 + random() % kPasswordMax, ' ');
    // Values run from 1 to 255; zero is left out because it would end the C string early.
    for (char& c : p) c = static_cast<char>(1 + random() % 255);
    std::string stored = LegacyForm(p);
    // The first offset is 0x5A, so the first byte could be 5a only for a zero character, which a
    // password cannot contain. That keeps the two forms distinguishable by their first two digits.
    ASSERT_NE(stored.substr(0, 2), "5a");  // never taken for the protected form
    EXPECT_EQ(Decoded(stored), p);
  }
}

TEST_F(SecretTest, UnreadableValuesLeaveThePasswordEmpty) {
  // The older form takes four digits per character, so both 9 and 6 digits are incomplete even
  // though 6 digits make whole bytes.
  const char* cases[] = {
      "aa317a00a",                        // 9 digits
      "aa317a",                           // 6 digits
      "aa31zz00",                         // not hex
      "5a01",                             // protected form too short
      "5a01000000000000000000000000000000000000000000000000000000000000",  // not made with this key
      "5a",                               // marker alone
  };
  for (const char* c : cases) EXPECT_EQ(Decoded(c), "") << c;
  // This text is well formed and fails only on length, one character more than the buffer has room
  // for beside its terminator.
  EXPECT_EQ(Decoded(LegacyForm(std::string(kPasswordMax + 1, 'a'))), "");  // longer than a password
  EXPECT_EQ(Decoded(""), "");
}

class PasswordConfigTest : public test::StorageTest {
 protected:
  void SetUp() override {
    test::StorageTest::SetUp();
    path_ = folder_.File("config.xml");
  }
  int Load() { return test::LoadConfigQuietly(path_, codecs_); }
  static std::string Hex(const std::string& s) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char keeps bytes above 0x7f from becoming negative indexes into
    // kDigits.
    for (unsigned char c : s) (out += kDigits[c >> 4]) += kDigits[c & 15];
    return out;
  }
  std::string path_;
  LocalCodecList codecs_{};
};

TEST_F(PasswordConfigTest, SavedPasswordAppearsNowhereAndLoadsBack) {
  // The three values cover an inner space, the longest password allowed, and characters that XML
  // treats specially.
  for (std::string password : {std::string("s3cr3t pass"), std::string(kPasswordMax, 'Q'), std::string("\"<&>'")}) {
    SCOPED_TRACE(password);
    Load();
    std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "%s", password.c_str());
    ASSERT_GT(SaveConfig(path_.c_str()), 0);
    const std::string file = ReadBytes(path_);
    EXPECT_EQ(file.find(password), std::string::npos);
    // The attribute holds hex, so a password merely converted to hex would slip past the plain
    // text search above.
    EXPECT_EQ(file.find(Hex(password)), std::string::npos);
    EXPECT_NE(file.find("pwd=\"5a01"), std::string::npos);
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(std::string(appConfig.pwd), password);
  }
}

TEST_F(PasswordConfigTest, OlderFormInTheFileLoadsAndIsWrittenProtected) {
  // There is no config.xml yet; the test relies on this load to leave one behind with an empty pwd
  // attribute, which is then replaced.
  Load();
  std::string file = ReadBytes(path_);
  size_t at = file.find("pwd=\"\"");
  ASSERT_NE(at, std::string::npos);
  // The 6 is the length of pwd="" including both quotes, so the whole attribute is swapped.
  file.replace(at, 6, "pwd=\"" + LegacyForm("old one") + "\"");
  WriteBytes(path_, file);
  ASSERT_EQ(Load(), 1);
  EXPECT_STREQ(appConfig.pwd, "old one");
  ASSERT_GT(SaveConfig(path_.c_str()), 0);
  // LegacyForm gives the same text for the same password, so its absence shows that saving
  // replaced the old value.
  EXPECT_EQ(ReadBytes(path_).find(LegacyForm("old one")), std::string::npos);
  ASSERT_EQ(Load(), 1);
  EXPECT_STREQ(appConfig.pwd, "old one");
}

TEST_F(PasswordConfigTest, WithoutAUsableKeyThePasswordIsNotWritten) {
  // The folder does not exist, so a key can be neither read nor created there.
  SetSecretKeyPath("/nonexistent-folder/secret.key");
  Load();
  std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "%s", "visible?");
  // Saving still succeeds without a key; the password is dropped and the attribute is written
  // empty rather than in readable form.
  ASSERT_GT(SaveConfig(path_.c_str()), 0);
  const std::string file = ReadBytes(path_);
  EXPECT_EQ(file.find("visible"), std::string::npos);
  EXPECT_NE(file.find("pwd=\"\""), std::string::npos);
}

}  // namespace
}  // namespace zolu
