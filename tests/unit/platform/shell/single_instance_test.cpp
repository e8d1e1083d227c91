/*
 * Exercises SingleInstance over a real Unix socket in a folder named after the process id. Claim
 * returns 1 to the instance that listens, 0 to one that handed over its command line, and -1 when
 * the path cannot be used. Received lines go through the fixture's recorder into a list guarded by
 * a mutex, and the test thread waits on a condition variable until enough have come. The last test
 * covers the choice of the socket path, which depends on XDG_RUNTIME_DIR; it changes that variable
 * for the whole process and puts it back at the end.
 */
#include "platform/shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace zolu {
namespace {

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir() + "zolu_single_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    path = dir + "/instance.sock";
    // A socket file left by an earlier process with the same id would otherwise already be there
    // at the first Claim.
    unlink(path.c_str());
  }
  void TearDown() override {
    unlink(path.c_str());
    // rmdir removes only an empty folder, so the socket and the lock file beside it have to go
    // first.
    unlink((path + ".lock").c_str());
    rmdir(dir.c_str());
  }
  // Commands the first instance received, waited for.
  std::vector<std::string> WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    // After five seconds this gives up and the list is returned as it stands, so a lost command
    // shows as a wrong count and not as a hang.
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return got.size() >= n; });
    return got;
  }
  SingleInstance::CommandHandler Recorder() {
    // The handler keeps a pointer to the fixture. The instances are locals of the test bodies and
    // so are destroyed before it.
    return [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(m);
      got.push_back(text);
      cv.notify_all();
    };
  }
  std::string dir, path;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> got;
};

TEST_F(SingleInstanceTest, SecondStartHandsItsCommandLineToTheFirst) {
  SingleInstance first;
  ASSERT_EQ(first.Claim(path, "", Recorder()), 1);
  // The empty line must arrive too: a start without arguments still counts as one command.
  const char* lines[] = {"/cmd:123", "", "/cmd:reG: /cmd:hide"};
  for (const char* line : lines) {
    SingleInstance second;
    EXPECT_EQ(second.Claim(path, line, [](const std::string&) { ADD_FAILURE() << "second listens"; }), 0) << line;
  }
  std::vector<std::string> seen = WaitFor(3);
  ASSERT_EQ(seen.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[i], lines[i]);
}

TEST_F(SingleInstanceTest, SocketOfAKilledRunDoesNotBlockTheNext) {
  // What a kill -9 leaves: the socket file with nobody listening on it.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(fd);
  SingleInstance next;
  ASSERT_EQ(next.Claim(path, "", Recorder()), 1);
  SingleInstance after;
  EXPECT_EQ(after.Claim(path, "/cmd:7", nullptr), 0);
  EXPECT_EQ(WaitFor(1), std::vector<std::string>{"/cmd:7"});
}

TEST_F(SingleInstanceTest, ReleasedInstanceLetsTheNextOneListen) {
  {
    SingleInstance first;
    ASSERT_EQ(first.Claim(path, "", Recorder()), 1);
    first.Release();
    // Checked inside the block, so it is Release that removes the socket file and not the
    // destructor.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
  }
  SingleInstance next;
  EXPECT_EQ(next.Claim(path, "", Recorder()), 1);
}

TEST_F(SingleInstanceTest, UnusablePathRunsWithoutTheCheck) {
  SingleInstance s;
  EXPECT_EQ(s.Claim(dir + "/no/such/folder/x.sock", "", Recorder()), -1);
  EXPECT_EQ(s.Claim(dir + "/" + std::string(200, 'x'), "", Recorder()), -1);  // longer than sun_path
}

TEST(SingleInstancePath, RuntimeFolderElseDataFolder) {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  std::string one = SingleInstanceSocketPath("/data/");
  EXPECT_EQ(one.rfind("/run/user/1000/zolu-phone-", 0), 0u) << one;
  EXPECT_EQ(one.size(), std::string("/run/user/1000/zolu-phone-0123456789abcdef.sock").size()) << one;
  EXPECT_EQ(SingleInstanceSocketPath("/data/"), one);  // the same folder, the same phone
  EXPECT_NE(SingleInstanceSocketPath("/other/"), one);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstanceSocketPath("/data/"), "/data/zolu-phone.sock");
  setenv("XDG_RUNTIME_DIR", "relative", 1);
  EXPECT_EQ(SingleInstanceSocketPath("/data/"), "/data/zolu-phone.sock");
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace zolu
