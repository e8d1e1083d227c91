/*
 * Checks the desktop entry that starts the program at login: writing, replacing, quoting and
 * deleting it. The fixture points XDG_CONFIG_HOME at a directory of its own, so the user's real
 * entry stays untouched, and puts the variable back afterwards.
 */
#include "platform/shell/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zolu {
namespace {

// A file that cannot be opened reads as empty text.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Line(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "<none>";
}

class Autostart : public testing::Test {
 protected:
  void SetUp() override {
    base = testing::TempDir() + "zolu_autostart_" + std::to_string(getpid());
    std::string cmd = "rm -rf '" + base + "'";
    // Clears what an earlier run with the same process id may have left.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    mkdir(base.c_str(), 0700);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    saved = old ? old : "";
    // Tells an unset variable from an empty one, as TearDown must unset the first and restore the
    // second.
    hadOld = old != nullptr;
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    entry = base + "/autostart/ZoluPhone.desktop";
  }
  void TearDown() override {
    if (hadOld) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    std::string cmd = "rm -rf '" + base + "'";
    (void)std::system(cmd.c_str());
  }
  std::string base, entry, saved;
  bool hadOld = false;
};

TEST_F(Autostart, OnWritesTheEntryAndOffDeletesIt) {
  EXPECT_EQ(AutostartEntryPath(), entry);
  UpdateAutostartEntry(true, "/opt/zolu/zolu-phone");
  std::string text = ReadAll(entry);
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  EXPECT_EQ(Line(text, "Type"), "Application");
  EXPECT_EQ(Line(text, "Exec"), "/opt/zolu/zolu-phone /cmd:hide");
  EXPECT_EQ(Line(text, "Comment"), "Zolu SIP softphone");
  // Written again on: the entry follows a moved executable.
  UpdateAutostartEntry(true, "/usr/bin/zolu-phone");
  EXPECT_EQ(Line(ReadAll(entry), "Exec"), "/usr/bin/zolu-phone /cmd:hide");
  UpdateAutostartEntry(false, "/usr/bin/zolu-phone");
  EXPECT_NE(access(entry.c_str(), F_OK), 0);
  UpdateAutostartEntry(false, "/usr/bin/zolu-phone");  // already gone: nothing to do
  EXPECT_NE(access(entry.c_str(), F_OK), 0);
}

TEST_F(Autostart, ExecutablePathIsQuotedForTheLauncher) {
  // Two layers of escaping apply: quoting turns $ into \$, then the entry's string rules double
  // the backslash, giving \\$. A percent sign is doubled, since a single one starts a field code,
  // and needs no quotes.
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/home/a b/zolu-phone", "\"/home/a b/zolu-phone\" /cmd:hide"},
      {"/home/x$y/zolu-phone", "\"/home/x\\\\$y/zolu-phone\" /cmd:hide"},
      {"/home/100%/zolu-phone", "/home/100%%/zolu-phone /cmd:hide"},
      {"/home/q\"t/zolu-phone", "\"/home/q\\\\\"t/zolu-phone\" /cmd:hide"},
  };
  for (const Case& c : cases) {
    UpdateAutostartEntry(true, c.path);
    EXPECT_EQ(Line(ReadAll(entry), "Exec"), c.exec) << c.path;
  }
  // A line break in the path would start a new key of the entry: nothing is written.
  UpdateAutostartEntry(true, "/home/x\nHidden=true/zolu-phone");
  // The last case above left an entry here, so refusing the path also has to remove the old file.
  EXPECT_NE(access(entry.c_str(), F_OK), 0);
}

TEST_F(Autostart, FailuresAreSilent) {
  // autostart/ cannot be made: a plain file stands in its place.
  std::ofstream(base + "/autostart") << "x";
  UpdateAutostartEntry(true, "/usr/bin/zolu-phone");
  UpdateAutostartEntry(false, "/usr/bin/zolu-phone");
  // The plain file must survive both calls.
  EXPECT_EQ(ReadAll(base + "/autostart"), "x");
}

}  // namespace
}  // namespace zolu
