/*
 * Checks which links may be opened and how they reach the opener program. OpenUrl refuses a bad
 * link with -1 and returns -2 when the program cannot be started. The program is set for the whole
 * process, so tests that replace it set it back to null.
 */
#include "platform/shell/opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace zolu {
namespace {

TEST(Opener, OnlyWebAndSipLinks) {
  struct Case {
    const char* url;
    int ok;
  } cases[] = {
      {"http://example.org/", 1},   {"HTTPS://example.org/x?a=1&b=2", 1}, {"sip:alice@example.org", 1},
      {"file:///etc/passwd", 0},    {"javascript:alert(1)", 0},           {"mailto:a@b.c", 0},
      {"http://", 0},               {"sip:", 0},                          {"", 0},
      {"http://a b", 0},            {"http://a\nb", 0},                   {"-http://x", 0},
      {"www.example.org", 0},       {"ftp://example.org", 0},
  };
  // A length of -1 means that the text ends at its terminator. The scheme matches in either case,
  // but something must follow it.
  for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.url, -1), c.ok) << c.url;
  EXPECT_EQ(OpenUrl("file:///etc/passwd", -1), -1);
}

TEST(Opener, UrlReachesTheOpenerAsOneArgumentWithoutAShell) {
  std::string dir = testing::TempDir() + "zolu_opener_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  std::string script = dir + "/fake-open";
  std::string out = dir + "/args";
  {
    std::ofstream s(script);
    // Writes the argument count and the first argument, then renames the file, so the polling
    // below cannot read half of it.
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out << "'\n";
  }
  chmod(script.c_str(), 0700);
  SetUrlOpenerProgram(script.c_str());
  std::string marker = dir + "/pwned";
  // A shell would split this at the semicolon and create the marker file.
  std::string url = "http://example.org/a;touch${IFS}" + marker + "&x=$(id)";
  ASSERT_EQ(OpenUrl(url.c_str(), static_cast<int>(url.size())), 0);
  std::string text;
  for (int i = 0; i < 500; ++i) {  // the opener runs detached
    std::ifstream f(out);
    if (f) {
      std::stringstream ss;
      ss << f.rdbuf();
      text = ss.str();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SetUrlOpenerProgram(nullptr);
  EXPECT_EQ(text, "1\n" + url + "\n");
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  std::remove(out.c_str());
  std::remove(script.c_str());
  rmdir(dir.c_str());
}

TEST(Opener, MissingOpenerIsReportedAsFailure) {
  // One is a full path, the other a bare name to be searched for.
  const char* missing[] = {"/nonexistent/xdg-open", "zolu-no-such-opener"};
  for (const char* program : missing) {
    SetUrlOpenerProgram(program);
    EXPECT_EQ(OpenUrl("http://example.org/", -1), -2) << program;
  }
  SetUrlOpenerProgram(nullptr);
}

}  // namespace
}  // namespace zolu
