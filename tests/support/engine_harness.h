// An engine without its threads, on loopback: tests feed it datagrams from a
// peer socket, read what it sends, and drive the supervision tick with a fake clock.
#pragma once
#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include <atomic>

#include "conductor/supervision.h"
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/capture_thread.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "sip/receive_thread.h"
#include "sip/sip_parser.h"
#include "storage/app_config.h"

namespace zolu::testing_support {

// Notifications as the console prints them.
class Recorder : public UiNotifier {
 public:
  std::vector<std::string> events;
  int answer = 0;
  void Add(const std::string& s) { events.push_back(s); }
  void ShowCallStatus(CallSession* s, const char* text, int length, int kind) override {
    std::string slot = std::to_string(s ? s->index : -1);
    if (kind == 1) Add("call " + slot + " added " + std::string(text ? text : "", text ? length : 0));
    if (kind == 2) Add("call " + slot + " removed");
    if (kind == 3) Add("call " + slot + " connected " + std::string(text ? text : "", text ? length : 0));
  }
  void OnRingState(int state) override { Add(state == 0 ? "ring start" : "ring stop"); }
  void OnRingStopped() override { Add("ring answered"); }
  void RefreshCallList() override {}
  void KeepChatsAlive() override { Add("keep chats alive"); }
  void ForceReplyTo(int code, int size, void*) override { Add("force reply-to " + std::to_string(code) + " " + std::to_string(size)); }
  void AddCallLogLine(int length, const char* text, int, const char*) override { Add("log " + std::string(text, length)); }
  void DeliverChatRecord(ConversationRecord*, const char* text, int length) override {
    Add("chat " + std::string(text, length));
  }
  int ShowMessage(void*, const char* text, const char* title, int) override {
    Add("box " + std::string(title ? title : "Error") + " | " + text);
    return answer;
  }
  void FatalMessage(const char* text, const char*, int) override { Add(std::string("fatal ") + text); }
  void ShowLevels(int, int, int) override {}
  void PutNumber(const char*, int) override {}
  void OnHandsetKey(int) override {}
  void OnHandsetHook(int) override {}
  bool Has(const std::string& e) const {
    for (const auto& x : events)
      if (x == e) return true;
    return false;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& x : events)
      if (x.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }
};

inline uint32_t g_fakeNow = 1000000;
inline uint32_t FakeNow() { return g_fakeNow; }

class EngineHarness {
 public:
  Recorder ui;
  int peer = -1;
  uint16_t peerPort = 0;

  EngineHarness() {
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    std::memset(static_cast<void*>(&engine), 0, sizeof engine);
    std::memset(static_cast<void*>(&appConfig), 0, sizeof appConfig);
    g_fakeNow = 1000000;
    SetTickSource(FakeNow);
    SelectAudioBackend("none");
    SetNotifier(&ui);
    std::snprintf(appConfig.registrarHost, sizeof appConfig.registrarHost, "127.0.0.1");
    std::snprintf(appConfig.sipDomain, sizeof appConfig.sipDomain, "zolu.test");
    std::snprintf(engine.registrarHost, sizeof engine.registrarHost, "127.0.0.1");
    appConfig.expires = 3600;
    appConfig.rtpport = 30000 + (static_cast<int>(::getpid()) % 500) * 40;
    int codecs[] = {3, 120, 0, 8, 13, 101};
    for (int c : codecs) engine.codecList.payload[engine.codecList.count++] = c;
    engine.running = 1;
    engine.networkStarted = 1;
    engine.netFlags = kNetReceiveStarted;
    engine.clockSeconds = 1;
    engine.localIp = htonl(INADDR_LOOPBACK);
    PoolAppendText(engine.pool, engine.localIpText, "127.0.0.1");
    PoolAppendText(engine.pool, engine.localUserName, "tester");
    engine.sipSocket = UdpOpen(htonl(INADDR_LOOPBACK), 0);
    engine.sipPort = UdpLocalPort(engine.sipSocket);
    char port[8];
    std::snprintf(port, sizeof port, "%u", engine.sipPort);
    PoolAppendText(engine.pool, engine.sipPortText, port);
    appConfig.sipport = engine.sipPort;
    engine.wakeSocket = UdpCreate();
    peer = UdpOpen(htonl(INADDR_LOOPBACK), 0);
    peerPort = UdpLocalPort(peer);
    engine.nowMs = g_fakeNow;
    engine.clockBase = g_fakeNow;
  }

  ~EngineHarness() {
    // Media threads of answered calls end before the next test (or the process) goes on.
    engine.running = 0;
    for (CallSession& s : sessions) std::atomic_ref<int>(s.mediaActive).store(0);
    WaitForCaptureThread(2000);
    for (int i = 0; i < 200; ++i) {
      bool any = false;
      for (CallSession& s : sessions) any = any || std::atomic_ref<int>(s.mediaRunning).load();
      if (!any) break;
      SleepMs(10);
    }
    for (CallSession& s : sessions)
      if (s.inUse && s.rtpSocket > 0) UdpClose(s.rtpSocket);
    UdpClose(engine.sipSocket);
    UdpClose(engine.wakeSocket);
    UdpClose(peer);
    SetNotifier(nullptr);
    SetTickSource(nullptr);
    engine.running = 0;
  }

  // "%PHONE%" and "%PEER%" in the text become the two addresses; line ends become CR LF.
  static std::string Sip(std::string text, uint16_t phonePort, uint16_t peerPort) {
    auto replace = [&](const std::string& from, const std::string& to) {
      for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size())) text.replace(p, from.size(), to);
    };
    replace("%PHONE%", "127.0.0.1:" + std::to_string(phonePort));
    replace("%PEER%", "127.0.0.1:" + std::to_string(peerPort));
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
      out += text[i];
    }
    return out;
  }

  std::string Fill(const std::string& text) const { return Sip(text, engine.sipPort, peerPort); }

  // Sends a datagram from the peer socket and lets the engine handle it.
  void Deliver(const std::string& text) {
    std::string datagram = Fill(text);
    static SipMessage m;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    LoadSipDatagram(&m, datagram.data(), static_cast<int>(datagram.size()), htonl(INADDR_LOOPBACK), htons(peerPort));
    HandleDatagram(&m);
  }

  // The next datagram the peer received (empty when none within the time), and
  // the port it came from. Empty keep-alive datagrams are counted, not returned.
  int keepAlives = 0;
  std::string Receive(int timeoutMs = 200, uint16_t* from = nullptr) {
    char buf[5200];
    for (;;) {
      int n = UdpReceiveFrom(peer, buf, sizeof buf, nullptr, from, timeoutMs);
      if (n == 0) {
        ++keepAlives;
        continue;
      }
      return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
  }

  // Every datagram waiting for the peer.
  std::vector<std::string> Drain() {
    std::vector<std::string> all;
    for (std::string d = Receive(0); !d.empty(); d = Receive(0)) all.push_back(d);
    return all;
  }

  // Media threads run on real time while the fake clock races ahead: waits (for
  // real) until they have stopped, then lets the supervision free their slots.
  void SettleMedia() {
    for (int i = 0; i < 300; ++i) {
      bool any = false;
      for (CallSession& s : sessions) any = any || std::atomic_ref<int>(s.mediaRunning).load();
      if (!any) break;
      SleepMs(10);
    }
    Advance(1500);
  }

  // Advances the fake clock in supervision ticks of 250 ms.
  void Advance(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 250) {
      g_fakeNow += 250;
      SupervisionTick();
    }
  }
};

// A loopback port that was free a moment ago (bound once and let go).
inline uint16_t FreeLoopbackPort() {
  int s = UdpOpen(htonl(INADDR_LOOPBACK), 0);
  uint16_t port = UdpLocalPort(s);
  UdpClose(s);
  return port;
}

inline std::string FirstLine(const std::string& m) { return m.substr(0, m.find("\r\n")); }

// Header names compare without regard to case, as peers read them.
inline std::string Header(const std::string& m, const std::string& name) {
  std::string lower = m, key = "\r\n" + name + ":";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t p = lower.find(key);
  if (p == std::string::npos) return {};
  p += name.size() + 3;
  while (p < m.size() && m[p] == ' ') ++p;
  return m.substr(p, m.find("\r\n", p) - p);
}

}  // namespace zolu::testing_support
