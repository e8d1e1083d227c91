// Temporary folders and whole-file helpers for the storage tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/secret/secret.h"
#include "storage/config_file.h"

namespace zolu::test {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/zolu-storage-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made ? std::string(made) + "/" : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return path_ + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Fixture(const char* name) { return std::string(ZOLU_FIXTURES) + "/storage/" + name; }

// A fresh start over the file: the record reset, the codec list emptied, the reader's
// messages kept off the test output.
inline int LoadConfigQuietly(const std::string& path, LocalCodecList& codecs) {
  ResetConfigForStart();
  codecs = LocalCodecList{};
  testing::internal::CaptureStdout();
  int rc = LoadConfig(path.c_str(), codecs);
  testing::internal::GetCapturedStdout();
  return rc;
}

// Every test that protects a password keeps its key in its own folder.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSecretKeyPath(folder_.File("secret.key").c_str()); }
  void TearDown() override { SetSecretKeyPath(nullptr); }
  TempFolder folder_;
};

}  // namespace zolu::test
