// Any datagram reaching the SIP socket while the phone has an INVITE, a
// REGISTER and a MESSAGE outstanding: redirects with their Contact lists,
// challenges, and the Via received/rport the registrar reports. The public
// address stays a dotted quad, ports stay ports, the slot table holds. Nothing
// is sent (the SIP socket is closed) and no name is looked up.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/notifier.h"
#include "support/quiet_notifier.h"
#include "engine/phone_engine.h"
#include "platform/net/resolver.h"
#include "platform/net/udp.h"
#include "sip/receive_thread.h"
#include "sip/sip_parser.h"
#include "storage/app_config.h"

namespace {

using namespace zolu;

// Failing every lookup keeps host names in the input from reaching a real resolver.
int NoLookup(const char*, uint32_t*) { return -1; }

// Questions (the redial prompt) are answered No, silently.
class Quiet final : public testing_support::QuietNotifier {};

bool DottedQuad(const char* text) {
  unsigned a, b, c, d;
  char end;
  return std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) == 4 && a < 256 && b < 256 && c < 256 && d < 256;
}

// Fills a slot as if the phone had sent this request to the registrar and were waiting for the
// answer. The Call-ID pointer is stored without a copy, so callId must outlive the session; the
// callers pass literals. The slot must be zeroed first, and the engine's address fields already
// set, because they are copied here.
void Outstanding(int slot, int method, const char* callId) {
  CallSession& s = sessions[slot];
  s.inUse = 1;
  s.index = slot;
  s.kind = kSessionCall;
  s.outgoing = 1;
  s.state = method;
  s.txState = method == kInvite ? kTxInviteSent : kTxAwaitResponse;
  s.peerIp = engine.registrarIp;
  s.peerSipPort = engine.registrarPort;
  s.dialog.callId.text = callId;
  s.dialog.callId.length = static_cast<int>(std::strlen(callId));
  PoolAppendText(s.pool, s.localUri, "sip:alice@127.0.0.1");
  PoolAppendText(s.pool, s.localTag, "lt1");
  PoolAppendText(s.pool, s.requestUri, "sip:bob@127.0.0.1");
  PoolAppendText(s.pool, s.target, "bob");
  s.localAddress = engine.localIpText;
  s.localPort = engine.sipPort;
  ++engine.activeSessions;
}

// Sockets are closed before the memset, which would wipe the only descriptors held in the slots. A
// zeroed slot has rtpSocket 0, so only values above zero count as open. The selected session is
// cleared too, since it could point at a wiped slot.
void ClearSessions() {
  for (CallSession& s : sessions)
    if (s.inUse && s.rtpSocket > 0) UdpClose(s.rtpSocket);
  std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
  engine.activeSessions = 0;
  engine.selectedSession = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, so the engine's pool is appended to only once; whatever an input can
  // change and a later check relies on is set again below.
  static const bool ready = [] {
    static Quiet quiet;
    SetNotifier(&quiet);
    SetNameLookup(NoLookup);
    engine.running = 1;
    engine.networkStarted = 1;
    engine.sipSocket = -1;
    engine.wakeSocket = -1;
    engine.sipPort = 5060;
    engine.localIp = htonl(0xC0A8010Au);  // 192.168.1.10
    PoolAppendText(engine.pool, engine.localIpText, "192.168.1.10");
    PoolAppendText(engine.pool, engine.localUserName, "alice");
    PoolAppendText(engine.pool, engine.sipPortText, "5060");
    engine.registrarIp = htonl(INADDR_LOOPBACK);
    engine.registrarPort = 5060;
    std::snprintf(engine.registrarHost, sizeof engine.registrarHost, "127.0.0.1");
    std::snprintf(appConfig.registrarHost, sizeof appConfig.registrarHost, "127.0.0.1");
    std::snprintf(appConfig.sipDomain, sizeof appConfig.sipDomain, "127.0.0.1");
    std::strcpy(appConfig.loginname, "alice");
    std::strcpy(appConfig.pwd, "s3cret");
    appConfig.expires = 3600;
    appConfig.rtpport = 40000;
    int codecs[] = {3, 120, 0, 8, 13, 101};
    for (int c : codecs) engine.codecList.payload[engine.codecList.count++] = c;
    return true;
  }();
  (void)ready;
  if (size < 1 || size > static_cast<size_t>(kMaxSipDatagram) + 1) return 0;
  const uint8_t pick = data[0];
  ++data;
  --size;
  ClearSessions();
  engine.netFlags = kNetReceiveStarted | ((pick & 1) ? uint32_t{kNetBehindNat} : 0u);
  engine.publicPort = 0;
  // Starting from a valid quad means a failed check below can only come from what handling this
  // datagram wrote.
  std::strcpy(appConfig.natip, "198.51.100.1");
  appConfig.useStun = pick & 2 ? 1 : 0;
  std::snprintf(appConfig.stunServer, sizeof appConfig.stunServer, "%s", appConfig.useStun ? "127.0.0.1" : "");
  // The fixed, distinct Call-IDs let an input aim its response at one particular request.
  Outstanding(0, kInvite, "rd-invite@test");
  Outstanding(1, kRegister, "rd-register@test");
  Outstanding(2, kMessage, "rd-message@test");

  static SipMessage* m = new SipMessage();
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  const uint32_t source = (pick & 4) ? htonl(0x7F000002) : engine.registrarIp;
  LoadSipDatagram(m, reinterpret_cast<const char*>(data), static_cast<int>(size), source, htons(5060));
  HandleDatagram(m);

  if (!DottedQuad(appConfig.natip)) std::abort();
  if (engine.publicPort > 65534) std::abort();
  if (engine.activeSessions < 0 || engine.activeSessions > kSessionSlots) std::abort();
  // Handling may have freed a slot, so only those still in use are checked.
  for (const CallSession& s : sessions) {
    if (!s.inUse) continue;
    if (s.peerSipPort < 0 || s.peerSipPort > 65535 || s.localPort < 0 || s.localPort > 65535) std::abort();
    if (s.redirects > 9) std::abort();
  }
  return 0;
}
