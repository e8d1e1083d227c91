// Changes the settings window asks for, as the supervision tick applies them:
// the sound output reopened, the SIP port moved (the old socket closed, the
// registration moved along), a port that is taken, and no change during a call.
#include <gtest/gtest.h>

#include <thread>

#include "conductor/settings_change.h"
#include "media/tone_request.h"
#include "media/tone_thread.h"
#include "sip/call_control.h"
#include "sip/registration.h"
#include "support/engine_harness.h"

namespace zolu {
namespace {

using testing_support::EngineHarness;
using testing_support::FreeLoopbackPort;
using testing_support::FirstLine;
using testing_support::Header;

// True when a datagram sent to the port arrives at the socket.
bool Reaches(uint16_t port, int socket) {
  int from = UdpOpen(htonl(INADDR_LOOPBACK), 0);
  UdpSendTo(from, "probe", 5, htonl(INADDR_LOOPBACK), port);
  char buf[16];
  int n = UdpReceiveFrom(socket, buf, sizeof buf, nullptr, nullptr, 200);
  UdpClose(from);
  return n == 5;
}

// True when nothing holds the port any more.
bool Released(uint16_t port) {
  int s = UdpOpen(htonl(INADDR_LOOPBACK), port);
  if (s < 0) return false;
  UdpClose(s);
  return true;
}

class SettingsChange : public testing::Test {
 protected:
  EngineHarness h;
  void SetUp() override { toneRequest.store(kToneStop); }
  void TearDown() override { toneRequest.store(kToneStop); }
  // A registrar's 200 for a REGISTER the peer received.
  void Accept(const std::string& reg) {
    h.Deliver("SIP/2.0 200 OK\r\nVia: " + Header(reg, "Via") + "\r\nFrom: " + Header(reg, "From") +
              "\r\nTo: " + Header(reg, "To") + ";tag=reg\r\nCall-ID: " + Header(reg, "Call-ID") +
              "\r\nCSeq: " + Header(reg, "CSeq") + "\r\nContact: " + Header(reg, "Contact") +
              "\r\nContent-Length: 0\r\n\r\n");
  }
};

TEST_F(SettingsChange, DeviceChoiceReopensTheOutputAndLeavesTheSipSocket) {
  int socket = engine.sipSocket;
  uint16_t port = engine.sipPort;
  RequestDeviceChange();
  h.Advance(250);
  EXPECT_EQ(toneRequest.load(), kToneReopenOutput);
  EXPECT_EQ(engine.sipSocket, socket);
  EXPECT_EQ(engine.sipPort, port);
  EXPECT_TRUE(Reaches(port, engine.sipSocket));
  EXPECT_EQ(engine.settingsChanged, 0u);
  EXPECT_EQ(h.ui.Count("fatal"), 0);
  EXPECT_EQ(h.ui.Count("box"), 0);
}

TEST_F(SettingsChange, NewSipPortListensAndTheOldOneIsClosed) {
  uint16_t old = engine.sipPort;
  uint16_t fresh = FreeLoopbackPort();
  appConfig.sipport = fresh;
  RequestSipPortChange();
  h.Advance(250);
  EXPECT_EQ(engine.sipPort, fresh);
  EXPECT_EQ(UdpLocalPort(engine.sipSocket), fresh);
  EXPECT_TRUE(Reaches(fresh, engine.sipSocket));
  EXPECT_TRUE(Released(old));
  EXPECT_EQ(engine.settingsChanged, 0u);
  EXPECT_EQ(h.ui.Count("box"), 0);
}

// Registered: the binding of the old port is removed from the old socket, and the
// new REGISTER comes from the new port and names it.
TEST_F(SettingsChange, RegistrationMovesToTheNewPort) {
  std::snprintf(appConfig.loginname, sizeof appConfig.loginname, "alice");
  std::snprintf(appConfig.pwd, sizeof appConfig.pwd, "secret");
  std::snprintf(appConfig.registrarHost, sizeof appConfig.registrarHost, "127.0.0.1:%u", h.peerPort);
  ResetRegistrarHost();
  Dial("reG:", kDialRegister, nullptr, nullptr);
  Accept(h.Receive());
  ASSERT_TRUE(IsRegistered());
  uint16_t old = engine.sipPort;
  uint16_t fresh = FreeLoopbackPort();
  appConfig.sipport = fresh;
  RequestSipPortChange();

  // The tick waits for the log-out while the registrar (this thread) answers it.
  std::thread tick([&] { h.Advance(250); });
  uint16_t from = 0;
  std::string logout = h.Receive(3000, &from);
  if (!logout.empty()) Accept(logout);
  tick.join();
  ASSERT_FALSE(logout.empty());
  EXPECT_EQ(from, old);
  EXPECT_NE(Header(logout, "Contact").find(":" + std::to_string(old) + ">;expires=0"), std::string::npos) << logout;
  EXPECT_FALSE(IsRegistered());

  std::string login = h.Receive(3000, &from);
  EXPECT_EQ(FirstLine(login).compare(0, 9, "REGISTER "), 0);
  EXPECT_EQ(from, fresh);
  EXPECT_NE(Header(login, "Contact").find(":" + std::to_string(fresh)), std::string::npos) << login;
  EXPECT_NE(Header(login, "Via").find(":" + std::to_string(fresh)), std::string::npos) << login;
  Accept(login);
  EXPECT_TRUE(IsRegistered());
  EXPECT_TRUE(Released(old));
}

// A port another program holds is refused with a message; the phone stays where
// it was and so does the setting.
TEST_F(SettingsChange, TakenPortKeepsTheOldOne) {
  int socket = engine.sipSocket;
  uint16_t old = engine.sipPort;
  int holder = UdpOpen(htonl(INADDR_LOOPBACK), 0);
  uint16_t taken = UdpLocalPort(holder);
  appConfig.sipport = taken;
  RequestSipPortChange();
  h.Advance(250);
  UdpClose(holder);
  EXPECT_EQ(engine.sipSocket, socket);
  EXPECT_EQ(engine.sipPort, old);
  EXPECT_EQ(appConfig.sipport, old);
  EXPECT_TRUE(Reaches(old, engine.sipSocket));
  EXPECT_EQ(h.ui.Count("fatal"), 0);
  EXPECT_TRUE(h.ui.Has("box Error | SIP client already in use,\nPort=" + std::to_string(taken) +
                       "\nThe phone stays on port " + std::to_string(old) + "."));
}

// Both asked for in one visit of the window: both happen. Neither while a
// session is active; both once it has ended.
TEST_F(SettingsChange, BothChangesWaitForTheLastSessionToEnd) {
  uint16_t fresh = FreeLoopbackPort();
  appConfig.sipport = fresh;
  ++engine.activeSessions;
  RequestDeviceChange();
  RequestSipPortChange();
  h.Advance(1000);
  EXPECT_NE(engine.sipPort, fresh);
  EXPECT_NE(toneRequest.load(), kToneReopenOutput);
  --engine.activeSessions;
  h.Advance(250);
  EXPECT_EQ(toneRequest.load(), kToneReopenOutput);
  EXPECT_EQ(engine.sipPort, fresh);
  EXPECT_TRUE(Reaches(fresh, engine.sipSocket));
  EXPECT_EQ(engine.settingsChanged, 0u);
}

}  // namespace
}  // namespace zolu
