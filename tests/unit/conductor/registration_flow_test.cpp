// Registration timing with a fake clock: sends, refresh, retry, log-out.
#include <gtest/gtest.h>

#include "sip/call_control.h"
#include "sip/registration.h"
#include "support/engine_harness.h"

namespace zolu {
namespace {

using testing_support::EngineHarness;
using testing_support::FirstLine;
using testing_support::Header;

// Logs in as alice with the harness peer as registrar, so each REGISTER arrives at h.Receive() and
// the test itself plays the server.
class RegistrationFlow : public testing::Test {
 protected:
  EngineHarness h;
  void SetUp() override {
    std::snprintf(appConfig.loginname, sizeof appConfig.loginname, "alice");
    std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "secret");
    std::snprintf(appConfig.registrarHost, sizeof appConfig.registrarHost, "127.0.0.1:%u", h.peerPort);
    // Comes after registrarHost is written; tests that overwrite the setting call it again before
    // they dial.
    ResetRegistrarHost();
  }
  // Answers a REGISTER with 200 and the given extra header lines.
  void Accept(const std::string& reg, const std::string& extra, const std::string& viaParams = "") {
    Answer(reg, "200 OK", extra, viaParams);
  }
  // Builds the answer from the request's own Via, From, To, Call-ID and CSeq so that it matches
  // the session. Each line in extra must end in CRLF, because Content-Length follows directly.
  // viaParams is appended to the Via, the place where a server reports the address it saw.
  void Answer(const std::string& reg, const std::string& status, const std::string& extra,
              const std::string& viaParams = "") {
    // A server fills in the rport the request asked for.
    std::string via = Header(reg, "Via");
    size_t rport = via.find(";rport");
    // Removes the 6 characters of the bare ";rport"; otherwise the Via would carry it next to the
    // ";rport=40123" kind from viaParams. Without viaParams the Via goes back unchanged.
    if (!viaParams.empty() && rport != std::string::npos) via.erase(rport, 6);
    std::string reply = "SIP/2.0 " + status + "\r\nVia: " + via + viaParams + "\r\nFrom: " + Header(reg, "From") +
                        "\r\nTo: " + Header(reg, "To") + ";tag=reg\r\nCall-ID: " + Header(reg, "Call-ID") +
                        "\r\nCSeq: " + Header(reg, "CSeq") + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
    h.Deliver(reply);
  }
};

// The registrar setting is a host, never a phone number: one without dots, or
// with one, is not completed with the fallback domain. localhost comes from
// /etc/hosts.
TEST_F(RegistrationFlow, RegistrarWithoutDotsIsAHost) {
  std::snprintf(appConfig.registrarHost, sizeof appConfig.registrarHost, "localhost:%u", h.peerPort);
  ResetRegistrarHost();
  Dial("reG:", kDialRegister, nullptr, nullptr);
  std::string reg = h.Receive();
  EXPECT_EQ(FirstLine(reg), "REGISTER sip:localhost:" + std::to_string(h.peerPort) + " SIP/2.0");
  EXPECT_EQ(Header(reg, "To").find(appConfig.sipDomain), std::string::npos);
  Accept(reg, "");
  EXPECT_TRUE(IsRegistered());
}

TEST_F(RegistrationFlow, RegistrarWithoutDotsOrPortIsAHostOnTheDefaultPort) {
  std::snprintf(appConfig.registrarHost, sizeof appConfig.registrarHost, "localhost");
  ResetRegistrarHost();
  Dial("reG:", kDialRegister, nullptr, nullptr);
  // The default port is not the harness peer's, so no datagram can be received here; the test
  // reads the target from the session instead.
  CallSession* r = FindSessionByState(kRegister);
  ASSERT_NE(r, nullptr);
  // The URI is read by its length. It carries no port, as none was configured; the default 5060
  // appears only in peerSipPort.
  EXPECT_EQ(std::string(r->requestUri.text, static_cast<size_t>(r->requestUri.length)), "sip:localhost");
  EXPECT_EQ(r->peerIp, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(r->peerSipPort, 5060);
  // No answer will come from the peer, so the session is ended by hand.
  HangUp(r);
}

TEST_F(RegistrationFlow, UnansweredRegisterTimesOutAndIsRetriedAfter1200s) {
  appConfig.autoLogin = 1;
  Dial("reG:", kDialRegister, nullptr, nullptr);
  // Up to 200 * 250 ms = 50 s, more than the roughly 30 s that ten sends 3 s apart take.
  for (int i = 0; i < 200 && engine.activeSessions; ++i) h.Advance(250);
  EXPECT_EQ(engine.activeSessions, 0);
  EXPECT_TRUE(h.ui.Has("log Unable to register with Zolu network: Connection timed out"));
  // Zero means that no retry is planned.
  ASSERT_NE(engine.registrationRetry, 0u);
  uint32_t retryAt = engine.registrationRetry;
  // Discards the REGISTERs of the first attempt; one left in the queue would be taken for the
  // retry below.
  h.Drain();
  // The retry goes out once the seconds clock passes the retry time.
  bool sent = false;
  // 1300 s in steps of 250 ms, which leaves 100 s beyond the 1200 s retry delay.
  for (int i = 0; i < 1300 * 4 && !sent; ++i) {
    h.Advance(250);
    for (const std::string& d : h.Drain()) sent = sent || d.compare(0, 9, "REGISTER ") == 0;
  }
  EXPECT_TRUE(sent);
  EXPECT_GE(engine.clockSeconds, retryAt);
}

TEST_F(RegistrationFlow, TenSendsThreeSecondsApart) {
  Dial("reG:", kDialRegister, nullptr, nullptr);
  std::vector<uint32_t> times;
  // The first send leaves during Dial, so it is collected before the clock moves.
  for (const std::string& d : h.Drain())
    if (d.compare(0, 9, "REGISTER ") == 0) times.push_back(testing_support::g_fakeNow);
  // 40 s at most; nine gaps of up to 3250 ms need 29.25 s.
  for (int i = 0; i < 160 && engine.activeSessions; ++i) {
    h.Advance(250);
    for (const std::string& d : h.Drain())
      if (d.compare(0, 9, "REGISTER ") == 0) times.push_back(testing_support::g_fakeNow);
  }
  ASSERT_EQ(times.size(), 10u);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 3000u);
    // Each gap is measured from the send before it, so the tolerance stays at one 250 ms step and
    // does not grow.
    EXPECT_LE(times[i] - times[i - 1], 3250u);
  }
  EXPECT_FALSE(IsRegistered());
}

TEST_F(RegistrationFlow, GrantedLifetimeSetsTheRefreshAndTheRefreshGoesOut) {
  Dial("reG:", kDialRegister, nullptr, nullptr);
  std::string reg = h.Receive();
  ASSERT_EQ(FirstLine(reg).substr(0, 9), "REGISTER ");
  EXPECT_NE(Header(reg, "Contact").find(";expires=3600"), std::string::npos) << Header(reg, "Contact");
  // Read before the answer is delivered, because the refresh time is counted from the moment the
  // 200 arrives.
  uint32_t start = engine.clockSeconds;
  Accept(reg, "Expires: 3600\r\n");
  ASSERT_TRUE(IsRegistered());
  // The refresh comes at 10/11 of the granted lifetime, rounded down: 3600 * 10 / 11 = 3272.
  EXPECT_EQ(engine.registrationRefresh, start + 3272);
  EXPECT_EQ(engine.activeSessions, 0) << "the REGISTER session is freed quietly";

  // The seconds clock moves in steps of at least 20 s, so the refresh leaves between 3272 and 3292 s.
  uint32_t startMs = testing_support::g_fakeNow;
  // Zero means not seen yet, so only the first REGISTER sets the time.
  uint32_t refreshAt = 0;
  while (testing_support::g_fakeNow - startMs < 3400u * 1000u) {
    h.Advance(250);
    for (const std::string& d : h.Drain())
      if (d.compare(0, 9, "REGISTER ") == 0 && !refreshAt) refreshAt = testing_support::g_fakeNow;
    if (refreshAt) break;
  }
  ASSERT_NE(refreshAt, 0u);
  // Whole seconds, rounded down. The upper bound below leaves one second on top of the 3292 s.
  uint32_t after = (refreshAt - startMs) / 1000;
  EXPECT_GE(after, 3272u);
  EXPECT_LE(after, 3293u);
}

TEST_F(RegistrationFlow, ContactExpiresAndForbidden) {
  Dial("reG:", kDialRegister, nullptr, nullptr);
  std::string reg = h.Receive();
  uint32_t start = engine.clockSeconds;
  // There is no Expires header here, so the lifetime has to come from the Contact's own parameter:
  // 1800 * 10 / 11 = 1636, rounded down.
  Accept(reg, "Contact: <sip:alice@127.0.0.1:" + std::to_string(engine.sipPort) + ">;expires=1800\r\n");
  EXPECT_EQ(engine.registrationRefresh, start + 1636);

  Dial("unG:", kDialRegister, nullptr, nullptr);
  std::string out = h.Receive();
  // A log-out is also a REGISTER, with a lifetime of zero in its Contact.
  EXPECT_NE(Header(out, "Contact").find(";expires=0"), std::string::npos);
  Accept(out, "Expires: 3600\r\n");
  EXPECT_FALSE(IsRegistered()) << "a 200 to the log-out clears the registration whatever it says";

  Dial("reG:", kDialRegister, nullptr, nullptr);
  std::string again = h.Receive();
  std::string forbidden = "SIP/2.0 403 Forbidden\r\nVia: " + Header(again, "Via") + "\r\nFrom: " +
                          Header(again, "From") + "\r\nTo: " + Header(again, "To") + ";tag=f\r\nCall-ID: " +
                          Header(again, "Call-ID") + "\r\nCSeq: " + Header(again, "CSeq") + "\r\nContent-Length: 0\r\n\r\n";
  h.Deliver(forbidden);
  EXPECT_TRUE(h.ui.Has("log Unable to register with Zolu network: Forbidden"));
  EXPECT_TRUE(h.Receive(100).empty()) << "no ACK for a response to a REGISTER";
}

// The address in a request's Via and the one in its Contact.
std::string ViaAddress(const std::string& m) {
  std::string via = Header(m, "Via");
  size_t at = via.find("UDP ");
  return via.substr(at + 4, via.find(';') - at - 4);
}
std::string ContactAddress(const std::string& m) {
  std::string c = Header(m, "Contact");
  size_t at = c.find('@');
  return c.substr(at + 1, c.find('>') - at - 1);
}

TEST_F(RegistrationFlow, EveryRequestAsksForRport) {
  Dial("reG:", kDialRegister, nullptr, nullptr);
  std::string reg = h.Receive();
  EXPECT_NE(Header(reg, "Via").find(";rport"), std::string::npos) << Header(reg, "Via");
  // Only a final answer to an INVITE is ACKed; that ACK asks for rport too.
  std::string target = "dc:bob@127.0.0.1:" + std::to_string(h.peerPort);
  ASSERT_NE(Dial(target.c_str(), kDialCall, nullptr, nullptr), nullptr);
  std::string invite = h.Receive();
  EXPECT_NE(Header(invite, "Via").find(";rport"), std::string::npos) << Header(invite, "Via");
  // 486 is a final answer to an INVITE, so the phone must ACK it.
  Answer(invite, "486 Busy Here", "");
  std::string ack = h.Receive();
  ASSERT_EQ(FirstLine(ack).substr(0, 4), "ACK ");
  EXPECT_NE(Header(ack, "Via").find(";rport"), std::string::npos) << Header(ack, "Via");
}

// The REGISTER sent again with credentials after a 401 that names the phone's
// public address shows one address, in its Via and in its Contact.
TEST_F(RegistrationFlow, ResentRegisterShowsOneAddress) {
  Dial("reG:", kDialRegister, nullptr, nullptr);
  std::string reg = h.Receive();
  EXPECT_EQ(ViaAddress(reg), ContactAddress(reg));
  Answer(reg, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"zolu.test\", nonce=\"n1\"\r\n",
         ";received=203.0.113.7;rport=40123");
  std::string again = h.Receive();
  // The credentials show that this is the new request prompted by the 401, not a timed resend of
  // the first one.
  ASSERT_FALSE(Header(again, "Authorization").empty()) << again;
  EXPECT_EQ(ContactAddress(again), "203.0.113.7:40123");
  EXPECT_EQ(ViaAddress(again), ContactAddress(again));
}

// Without STUN the address a registrar saw is the one the next REGISTER binds;
// with STUN, STUN's answer stays the phone's public address.
TEST_F(RegistrationFlow, NextRegisterUsesTheAddressTheRegistrarSaw) {
  for (bool stun : {false, true}) {
    SCOPED_TRACE(stun ? "with STUN" : "without STUN");
    appConfig.useStun = stun;
    std::snprintf(appConfig.stunServer, sizeof appConfig.stunServer, "%s", stun ? "127.0.0.1" : "");
    Dial("reG:", kDialRegister, nullptr, nullptr);
    std::string reg = h.Receive();
    std::string local = "127.0.0.1:" + std::to_string(engine.sipPort);
    // Both rounds must start from the local address. This fails if an address learned in the first
    // round is still in use.
    ASSERT_EQ(ContactAddress(reg), local);
    Accept(reg, "Expires: 3600\r\n", ";received=198.51.100.4;rport=50600");
    ASSERT_TRUE(IsRegistered());
    // Dialling again while registered sends the next REGISTER at once, without waiting for the
    // refresh time.
    Dial("reG:", kDialRegister, nullptr, nullptr);
    std::string refresh = h.Receive();
    ASSERT_EQ(FirstLine(refresh).substr(0, 9), "REGISTER ");
    EXPECT_EQ(ContactAddress(refresh), stun ? local : "198.51.100.4:50600");
    EXPECT_EQ(ViaAddress(refresh), ContactAddress(refresh));
    Accept(refresh, "Expires: 3600\r\n");
    Dial("unG:", kDialRegister, nullptr, nullptr);
    Accept(h.Receive(), "");
    // Both rounds share one harness and configuration, so the flag, port and address that were
    // learned are cleared, after the log-out has been answered.
    engine.netFlags &= ~kNetBehindNat;
    engine.publicPort = 0;
    appConfig.natip[0] = 0;
  }
}

// Only a received parameter that is an IPv4 address becomes the public address:
// the text goes into every later Via, Contact and SDP.
TEST_F(RegistrationFlow, ReceivedThatIsNoAddressIsNotLearned) {
  // natip is the text expected in the setting afterwards; empty means that nothing was learned.
  // The refused values have six parts, a trailing dot, or only zeros.
  struct Case {
    const char* received;
    const char* natip;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"20.1.3.0.113.9", ""},
      {"203.0.113.7.", ""},
      {"0.0.0.0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    // Clears what an earlier case learned; otherwise the address from the first one would still be
    // there when the refused values are checked.
    appConfig.natip[0] = 0;
    engine.netFlags &= ~kNetBehindNat;
    Dial("reG:", kDialRegister, nullptr, nullptr);
    std::string reg = h.Receive();
    Accept(reg, "Expires: 3600\r\n", std::string(";received=") + c.received + ";rport=50600");
    EXPECT_STREQ(appConfig.natip, c.natip);
    // The flag and the address go together: the phone counts as behind NAT exactly when an address
    // was stored.
    EXPECT_EQ((engine.netFlags & kNetBehindNat) != 0, c.natip[0] != 0);
    Dial("unG:", kDialRegister, nullptr, nullptr);
    // Answered without Via parameters, so the log-out itself reports no address.
    Accept(h.Receive(), "");
    engine.publicPort = 0;
  }
}

}  // namespace
}  // namespace zolu
