// The phone's answers to digest challenges checked by another implementation:
// sipp as a registrar on loopback verifies the credentials itself.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "composer_test_support.h"
#include "platform/clock.h"
#include "sip/sip_parser.h"

extern char** environ;

namespace zolu::test {
namespace {

constexpr char kSipp[] = "/usr/bin/sipp";

// Each round starts a new sipp, sends a REGISTER without credentials, takes the 401 and sends a
// second REGISTER that answers it. A 200 then means that sipp computed the same digest.
class RegistrarPeerTest : public ComposerFixture {
 protected:
  void TearDown() override {
    StopSipp();
    ComposerFixture::TearDown();
  }

  // Starts sipp on a free loopback port with the challenge line given.
  bool StartSipp(const std::string& challenge) {
    // Binding to port 0 lets the system pick a free port. The probe is closed again so that sipp
    // can bind that number.
    int probe = UdpOpen(Loopback(), 0);
    sippPort_ = UdpLocalPort(probe);
    UdpClose(probe);
    std::string scenario = std::string(ZOLU_FIXTURES) + "/sip/sipp_registrar_digest.xml";
    std::string port = std::to_string(sippPort_);
    // With -m 1 sipp ends by itself after one call, and -timeout bounds a call that never
    // completes. The pointers refer to strings that live until posix_spawn has returned; the
    // closing nullptr ends the list.
    const char* argv[] = {kSipp,       "-sf",        scenario.c_str(), "-i",    "127.0.0.1", "-p",
                          port.c_str(), "-m",        "1",              "-key",  "challenge", challenge.c_str(),
                          "-nostdin",   "-timeout",  "20",             nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int r = posix_spawn(&sipp_, kSipp, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0;
  }

  // Gives sipp 50 x 20 ms, about one second, to end by itself, then kills it; both ways reap the
  // child. sipp_ goes back to 0, so the second call from TearDown does nothing.
  void StopSipp() {
    if (sipp_ <= 0) return;
    for (int i = 0; i < 50; ++i) {
      if (waitpid(sipp_, nullptr, WNOHANG) == sipp_) {
        sipp_ = 0;
        return;
      }
      SleepMs(20);
    }
    kill(sipp_, SIGKILL);
    waitpid(sipp_, nullptr, 0);
    sipp_ = 0;
  }

  // Sends the composed request to sipp and parses its answer; the first send is
  // repeated until sipp listens.
  bool Exchange(SipMessage* answer, int attempts) {
    char buffer[kMaxSipDatagram];
    for (int i = 0; i < attempts; ++i) {
      // A datagram sent before sipp has bound its port is lost, hence the same bytes go out again
      // on each attempt. With 40 attempts of 250 ms the wait is at most about 10 s.
      UdpSendTo(engine.sipSocket, s_->sendBuffer, static_cast<size_t>(s_->sendLength), Loopback(), sippPort_);
      uint32_t ip = 0;
      uint16_t port = 0;
      int n = UdpReceiveFrom(engine.sipSocket, buffer, sizeof buffer, &ip, &port, 250);
      if (n <= 0) continue;
      // The messages are reused from round to round, so fields of the last parse must not show
      // through.
      std::memset(static_cast<void*>(answer), 0, sizeof *answer);
      LoadSipDatagram(answer, buffer, n, ip, htons(port));
      ParseSipMessage(answer);
      return true;
    }
    return false;
  }

  // Without a challenge this composes the first request, with one the request that answers it. The
  // body part is written straight after the header, and sendLength covers both. A negative header
  // result is passed on and leaves sendLength as it was.
  int ComposeRegister(const SipMessage* challenge) {
    int header = ComposeRequest(kRegister, challenge ? 1 : 0, s_, challenge);
    if (header < 0) return header;
    int body = ComposeBody(s_, nullptr, kBodyNone, header, kSendBufferSize - header);
    s_->sendLength = header + body;
    return s_->sendLength;
  }

  pid_t sipp_ = 0;
  uint16_t sippPort_ = 0;
};

TEST_F(RegistrarPeerTest, ChallengesAreAnsweredSoTheRegistrarAccepts) {
  if (access(kSipp, X_OK) != 0) GTEST_SKIP() << "sipp is not installed";
  // Three forms of challenge: a choice of qop values with the algorithm named, a single qop with
  // an opaque value and no algorithm, and the old form without qop, where the response has no
  // client nonce or count.
  const char* challenges[] = {
      "WWW-Authenticate: Digest realm=\"zolu.test\", nonce=\"47a3f6b2c1\", qop=\"auth,auth-int\", algorithm=MD5",
      "WWW-Authenticate: Digest realm=\"zolu.test\", nonce=\"9d8c7b6a5f\", qop=\"auth\", opaque=\"0p4q\"",
      "WWW-Authenticate: Digest realm=\"zolu.test\", nonce=\"1122334455\"",
  };
  for (const char* challengeLine : challenges) {
    SCOPED_TRACE(challengeLine);
    s_->outgoing = 1;
    s_->state = kRegister;
    s_->localUri = Text("sip:alice@zolu.test");
    s_->requestUri = Text("sip:zolu.test");
    s_->localPort = UdpLocalPort(engine.sipSocket);
    // The slot serves all rounds, so dialog data and pool texts of the last registration are
    // dropped before a new one is composed.
    s_->dialog = SipMessage{};
    s_->pool.used = 0;
    ASSERT_TRUE(StartSipp(challengeLine));
    ASSERT_GT(ComposeRegister(nullptr), 0);
    // Two objects, because the second request is composed from the challenge while the answer is
    // stored apart from it.
    static SipMessage challenge, answer;
    ASSERT_TRUE(Exchange(&challenge, 40)) << "sipp did not answer";
    ASSERT_EQ(challenge.statusCode.value, 401);
    ASSERT_GT(ComposeRegister(&challenge), 0);
    ASSERT_TRUE(Exchange(&answer, 4));
    EXPECT_EQ(answer.statusCode.value, 200) << std::string(s_->sendBuffer, s_->sendLength);
    StopSipp();
  }
}

}  // namespace
}  // namespace zolu::test
