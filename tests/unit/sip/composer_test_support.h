// Shared set-up of the composer tests: a loopback peer that captures what the
// phone sends, a session slot with the texts of a known account, and fixtures.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/phone_engine.h"
#include "platform/net/udp.h"
#include "sip/composer.h"
#include "storage/app_config.h"
#include "storage/codec_list.h"

namespace zolu::test {

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// Fixture files keep LF line ends for readability; the wire has CR LF.
inline std::string SipFixture(const char* name) {
  std::ifstream in(std::string(ZOLU_FIXTURES) + "/sip/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline SipToken Tok(const char* text) {
  SipToken t{};
  t.text = text;
  t.length = static_cast<int>(std::strlen(text));
  return t;
}

inline Slice Text(const char* text) { return Slice{static_cast<int>(std::strlen(text)), text}; }

class ComposerFixture : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&engine), 0, sizeof engine);
    std::memset(static_cast<void*>(&appConfig), 0, sizeof appConfig);
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    engine.sipSocket = UdpOpen(Loopback(), 0);
    peer_ = UdpOpen(Loopback(), 0);
    ASSERT_GE(engine.sipSocket, 0);
    ASSERT_GE(peer_, 0);
    peerPort_ = UdpLocalPort(peer_);
    engine.sipPort = 5060;
    engine.localIpText = Text("127.0.0.1");
    engine.localIp = Loopback();
    engine.nowMs = 100000;
    engine.clockSeconds = 1;
    std::strcpy(appConfig.fromname, "Alice");
    std::strcpy(appConfig.loginname, "alice");
    std::strcpy(appConfig.pwd, "s3cret");
    appConfig.expires = 3600;
    s_ = &sessions[0];
    s_->inUse = 1;
    engine.activeSessions = 1;
    s_->peerIp = Loopback();
    s_->peerSipPort = peerPort_;
    s_->localAddress = Text("127.0.0.1");
    s_->localPort = 5060;
  }

  void TearDown() override {
    UdpClose(engine.sipSocket);
    UdpClose(peer_);
    engine.sipSocket = -1;
  }

  // The next datagram the peer receives, or "" after a short wait.
  std::string Received(int timeoutMs = 500) {
    char buffer[8192];
    int n = UdpReceiveFrom(peer_, buffer, sizeof buffer, nullptr, nullptr, timeoutMs);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
  bool NothingReceived() { return Received(50).empty(); }

  // The phone's usual payload list: 3, 120, 0, 8, 13, 101.
  void UseDefaultCodecs() {
    for (int p : {3, 120, 0, 8, 13, 101}) CodecListAppend(engine.codecList, p);
  }

  // The outgoing call of the INVITE fixture, before its first request.
  void OutgoingInvite() {
    s_->outgoing = 1;
    s_->localPort = 5062;
    s_->localUri = Text("sip:alice@zolu.test");
    s_->localTag = Text("a1b2");
    s_->requestUri = Text("sip:bob@zolu.test");
    s_->dialog.callId = Tok("Zq3x9Lk2Pm");
    s_->rtpPort = 16384;
    s_->ssrc = 0x1234abcd;
    engine.netFlags = kNetReceiveStarted;
    engine.cseq = 40;
  }

  std::string Sent() const { return std::string(s_->sendBuffer, static_cast<size_t>(s_->sendLength)); }

  int peer_ = -1;
  uint16_t peerPort_ = 0;
  CallSession* s_ = nullptr;
};

// The line of a message that starts with prefix, without its CR LF ("" if none).
inline std::string LineStarting(const std::string& message, const std::string& prefix) {
  size_t at = 0;
  while (at < message.size()) {
    size_t end = message.find("\r\n", at);
    if (end == std::string::npos) end = message.size();
    if (message.compare(at, prefix.size(), prefix) == 0) return message.substr(at, end - at);
    at = end + 2;
  }
  return std::string();
}

}  // namespace zolu::test
