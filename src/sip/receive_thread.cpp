#include "sip/receive_thread.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "sip/call_control.h"
#include "sip/composer.h"
#include "sip/message_handling.h"
#include "sip/registration.h"
#include "sip/request_check.h"
#include "sip/sip_parser.h"
#include "sip/sip_text.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

std::thread g_thread;
SipMessage g_message;  // the thread's receive buffer

constexpr int kMinSipDatagram = 120;
constexpr int kMaxDatagram = 4087;

const SipToken& RemoteTagOf(const CallSession& s) { return s.outgoing ? s.dialog.to.tag : s.dialog.from.tag; }

bool SameTag(const SipToken& tag, const Slice& own) {
  return tag.length == own.length && (own.length == 0 || std::memcmp(tag.text, own.text, static_cast<size_t>(own.length)) == 0);
}

// FNV-1a of a nonce; 0 is kept for "none".
uint32_t NonceHash(const SipToken& nonce) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < nonce.length; ++i) h = (h ^ static_cast<uint8_t>(nonce.text[i])) * 16777619u;
  return h ? h : 1;
}

constexpr int kMaxChallengesAnswered = 3;

bool IsRedirect(int code) { return code == 300 || code == 302 || code == 305 || code == 380; }

void RedialPrompt(std::string uri) {
  int answer = Ui().ShowMessage(nullptr, uri.c_str(), "Do you want to redial ", 1);
  if (answer == 1 && engine.activeSessions < kSessionSlots) Dial(uri.c_str(), kDialCall, nullptr, nullptr);
}

bool OwnAddress(const CallSession& s, const SipUri& uri) {
  int port = uri.port.value ? uri.port.value : 5060;
  return TokenEqualsSlice(uri.host, s.localAddress) && port == (s.localPort ? s.localPort : engine.sipPort);
}

void KeepUriText(CallSession* s, Slice& slice, const SipUri& uri) { PoolAppend(s->pool, slice, uri.whole.text, uri.whole.length); }

void Redirect(const SipMessage* m, CallSession* s) {
  if (m->cseqMethod == kInvite) SendCanned(kCannedAck, m, s);
  ++s->redirects;
  bool inProgress = s->txState == kTxInviteSent || s->txState == kTxAwaitResponse;
  if (!inProgress && (s->state == kInvite || s->state == kRegister || s->state == kMessage)) return;

  if (s->kind == kSessionFileTransfer && m->contactCount != 1) {
    s->transfer.failureText = "Cannot send file to more than one destination";
    EndSession(kEndNormal, s);
    return;
  }
  const ContactEntry* first = m->contactCount > 0 ? &m->contact[0] : nullptr;
  bool fromRegistrar = m->sourceIp == engine.registrarIp;
  if (first && fromRegistrar && first->uri.host.value != 0 && s->redirects < 8) {
    bool behindNat = engine.netFlags & kNetBehindNat;
    for (int i = 1; i < m->contactCount && i < kMaxContact; ++i) {
      const ContactEntry& c = m->contact[i];
      if (OwnAddress(*s, c.uri)) continue;
      int slot = AllocSession(nullptr);
      if (slot < 0) break;
      CallSession* f = &sessions[slot];
      bool straight = ((behindNat && c.uri.host.value && IsPrivateAddress(static_cast<uint32_t>(c.uri.host.value))) ||
                       !IsRegistered()) &&
                      TokenEquals(c.uri.whole, m->to.uri.whole);
      if (straight) {
        f->peerIp = static_cast<uint32_t>(c.uri.host.value);
        f->peerSipPort = c.uri.port.value ? c.uri.port.value : 5060;
        f->localPort = engine.sipPort;
      } else {
        f->peerIp = engine.registrarIp;
        f->peerSipPort = engine.registrarPort;
        f->localPort = engine.publicPort ? engine.publicPort : engine.sipPort;
      }
      f->redirects = s->redirects;
      f->kind = s->kind;
      if (s->kind == kSessionFileTransfer) {
        f->transfer = s->transfer;
        f->transfer.session = f;
        f->transfer.lock = nullptr;
      }
      f->chatContext = s->chatContext;
      KeepUriText(f, f->requestUri, c.uri);
      KeepUriText(f, f->target, c.uri);
      KeepToken(f, f->dialog.to.uri.whole, m->to.uri.whole);
      if (s->state == kMessage) {
        KeepToken(f, f->dialog.callId, m->callId);
        PoolAppend(f->pool, f->messageText, s->messageText.text, s->messageText.length);
        f->encodingMarker = s->encodingMarker;
      }
      StartRequest(s->state, f);
    }
    if (behindNat && first->uri.host.value && IsPrivateAddress(static_cast<uint32_t>(first->uri.host.value))) {
      s->peerIp = static_cast<uint32_t>(first->uri.host.value);
      s->peerSipPort = first->uri.port.value ? first->uri.port.value : 5060;
      s->localPort = engine.sipPort;
    } else {
      s->localPort = engine.publicPort ? engine.publicPort : engine.sipPort;
    }
    KeepUriText(s, s->requestUri, first->uri);
    SendSessionMessage(s->state, kSendRequest, s, nullptr);
    return;
  }
  EndSession(kEndNormal, s);
  if (first) {
    std::string uri(first->uri.whole.text, static_cast<size_t>(first->uri.whole.length));
    std::thread(RedialPrompt, std::move(uri)).detach();
  }
}

void Challenge(const SipMessage* m, CallSession* s) {
  bool invite = m->cseqMethod == kInvite;
  bool own = m->cseqMethod == s->state;
  // A repeat of a challenge already answered (the server did not see our ACK,
  // or resends on its timer) gets its ACK again and nothing more.
  if (own && s->requestCseq && static_cast<uint32_t>(m->cseqNumber.value) != s->requestCseq) {
    if (invite) SendCanned(kCannedAck, m, s);
    return;
  }
  if (invite) SendCanned(kCannedAck, m, s);
  const DigestFields& d = m->statusCode.value == 407 ? m->proxyAuthenticate : m->wwwAuthenticate;
  uint32_t nonce = NonceHash(d.nonce);
  // The same nonce challenged again (and not as stale) means the password was
  // refused; and no call goes round the challenge loop for ever.
  bool refused = own && s->challengesAnswered > 0 &&
                 ((nonce == s->answeredNonce && !d.stale) || s->challengesAnswered >= kMaxChallengesAnswered);
  int r = -1;
  if (own && !refused) {
    int keepTx = s->txState, keepLeft = s->retransmitsLeft;
    uint32_t keepDeadline = s->deadline;
    if (invite) {
      // A new INVITE transaction, retransmitted as the first was.
      s->txState = kTxInviteSent;
      s->retransmitsLeft = 6;
      s->deadline = LaterMs(6000);
    }
    r = SendSessionMessage(s->state, kSendRequestWithCredentials, s, m);
    if (r >= 0) {
      s->answeredNonce = nonce;
      ++s->challengesAnswered;
      return;
    }
    s->txState = keepTx;
    s->retransmitsLeft = keepLeft;
    s->deadline = keepDeadline;
  }
  if (r == -1 && !refused && (!appConfig.loginname[0] || !appConfig.pwd[0]))
    PostCallLogLine(16, "Username missing", m, s);
  if (refused && (s->state == kRegister || s->state == kMessage)) {
    FailTransaction(s, m->reason.text, m->reason.length);
    return;
  }
  if (refused && invite) PostCallLogLine(m->reason.length, m->reason.text, m, s);
  EndSession(kEndNormal, s);
}

void LearnPublicAddress(const SipMessage* m, CallSession* s) {
  if (m->viaCount < 1) return;
  const ViaEntry& v = m->via[0];
  // The text goes into every later Via, Contact and SDP: only a plain address,
  // written as this phone writes addresses, is taken.
  char quad[16];
  uint32_t received = (v.present & kViaReceived) ? ParseDottedQuad(v.received.length, v.received.text) : 0;
  if (received && FormatAddress(htonl(received), quad) == v.received.length &&
      std::memcmp(quad, v.received.text, static_cast<size_t>(v.received.length)) == 0 &&
      !TokenEqualsSlice(v.received, engine.localIpText) && v.received.length < kTextSetting) {
    std::memcpy(appConfig.natip, quad, static_cast<size_t>(v.received.length) + 1);
    engine.netFlags |= kNetBehindNat;
  }
  if ((v.present & kViaRport) && v.rport.value >= 1 && v.rport.value <= 65534)
    engine.publicPort = static_cast<uint16_t>(v.rport.value);
  // The REGISTER sent again shows the registrar one address, never the local
  // address with the public port.
  if (s->state == kRegister && (m->statusCode.value == 401 || m->statusCode.value == 407)) ChooseLocalAddress(s);
}

// With STUN the phone knows its public address from the STUN test; without it,
// the address the registrar saw (RFC 3581) is the one the next REGISTER binds.
bool StunInUse() { return appConfig.useStun && appConfig.stunServer[0]; }

void ThreadMain() {
  char datagram[kMaxDatagram];
  while (std::atomic_ref<int>(engine.running).load()) {
    uint32_t ip = 0;
    uint16_t port = 0;
    int n = UdpReceiveWhole(engine.sipSocket, datagram, sizeof datagram, &ip, &port, -1);
    if (!std::atomic_ref<int>(engine.running).load()) break;
    // A datagram longer than the buffer would be parsed cut off: its body, or a
    // Content-Length that no longer fits, would be taken from a part of it.
    if (n == -2 || n == -3) continue;
    if (n < 0) {
      SleepMs(1);
      if (engine.settingsChanged & kSipPortChanged) SleepMs(100);
      continue;
    }
    if (n < kMinSipDatagram) continue;
    std::memset(static_cast<void*>(&g_message), 0, sizeof g_message);
    LoadSipDatagram(&g_message, datagram, n, ip, htons(port));
    HandleDatagram(&g_message);
  }
}

}  // namespace

int MatchSession(const SipMessage* m) {
  bool request = m->kind & kSipRequest;
  const int allowed = kInfo | kRefer | kNotify | kMessage | kInvite | kAck | kOptions | kBye | kCancel | kUpdate;
  if (request) {
    if (m->method == 0) return -1;
    if (m->method != m->cseqMethod || !(m->method & allowed)) {
      SendCanned(501, m, nullptr);
      return -1;
    }
  } else if (!(m->cseqMethod & (allowed | kRegister))) {
    return -1;
  }
  // A dialog is its Call-ID and its two tags (RFC 3261 section 12), whatever
  // address or URI form a peer or proxy uses.
  const SipToken& localTag = request ? m->to.tag : m->from.tag;
  const SipToken& remoteTag = request ? m->from.tag : m->to.tag;
  int answeredFork = -1;
  for (int i = 0; i < kSessionSlots; ++i) {
    const CallSession& s = sessions[i];
    if (!s.inUse) continue;
    if (!TokenEquals(m->callId, s.dialog.callId)) continue;
    if (s.localTag.length && localTag.length && !SameTag(localTag, s.localTag)) continue;
    // Our own request come back to us is not the peer's.
    if (request && s.outgoing && s.localTag.length && SameTag(m->from.tag, s.localTag)) continue;
    if (m->cseqMethod != kCancel) {
      const SipToken& slotTag = RemoteTagOf(s);
      if (slotTag.length && !TokenEquals(remoteTag, slotTag)) {
        // Another fork branch answering our INVITE: until one branch has
        // answered the call follows whichever does; after that a further 200
        // is ended.
        bool forkAnswer = !request && s.outgoing && m->cseqMethod == kInvite && m->statusCode.value >= 100 &&
                          m->statusCode.value < 300;
        if (!forkAnswer) continue;
        if (!(s.flags & kSessionConnected)) return i;
        if (m->statusCode.value >= 200 && answeredFork < 0) answeredFork = i;
        continue;
      }
    }
    return i;
  }
  if (answeredFork >= 0) {
    EndForkedAnswer(m, &sessions[answeredFork]);
    return -1;
  }
  if (request && (m->method == kInvite || m->method == kOptions || m->method == kMessage)) return -2;
  if (request && m->method == kAck) return -1;
  if (request) {
    SendCanned(481, m, nullptr);
    return -1;
  }
  int code = m->statusCode.value;
  if (code >= 300 && code != 481 && m->cseqMethod == kInvite) SendCanned(kCannedAck, m, nullptr);
  return -1;
}

int FindOrCreateSession(const SipMessage* m) {
  int slot = MatchSession(m);
  if (slot != -2) return slot;
  if (m->to.tag.length) return -1;
  if (engine.shuttingDown) return -1;
  slot = AllocSession(m);
  if (slot < 0) return -1;
  CallSession* s = &sessions[slot];
  s->outgoing = 0;
  KeepToken(s, s->dialog.callId, m->callId);
  KeepToken(s, s->dialog.from.tag, m->from.tag);
  PoolAppend(s->pool, s->localUri, m->to.uri.whole.text, m->to.uri.whole.length);
  // Our answer to a request outside a dialog carries our tag, whatever its method.
  NewLocalTag(s);
  if ((engine.netFlags & kNetBehindNat) && !IsPrivateAddress(m->sourceIp) && appConfig.natip[0])
    PoolAppendText(s->pool, s->localAddress, appConfig.natip);
  else
    s->localAddress = engine.localIpText;
  s->localPort = engine.publicPort ? engine.publicPort : engine.sipPort;
  return slot;
}

void HandleDatagram(SipMessage* m) {
  ParseSipMessage(m);
  int refusal = CheckReceived(*m);
  if (refusal > 0) SendCanned(refusal, m, nullptr);
  if (refusal != 0) return;
  if (m->callId.length == 0 || m->cseqLine.length == 0 || m->from.uri.whole.length == 0 ||
      m->to.uri.whole.length == 0 || m->viaCount < 1 || m->via[0].host.length == 0)
    return;
  Guard lock(sessionLock);
  int slot = FindOrCreateSession(m);
  if (slot < 0) return;
  CallSession* s = &sessions[slot];
  int code = m->statusCode.value;
  if ((m->kind & kSipResponse) && m->cseqMethod == kRegister && (code == 401 || !StunInUse()))
    LearnPublicAddress(m, s);
  if (IsRedirect(code)) {
    Redirect(m, s);
  } else if (code == 401 || code == 407) {
    Challenge(m, s);
  } else {
    int mbits = m->method | m->cseqMethod;
    if (mbits & (kInvite | kAck | kBye | kCancel | kInfo | kUpdate))
      HandleCallMessage(m, s);
    else if (mbits & (kOptions | kRegister | kMessage))
      HandleOtherMessage(m, s);
    else if (m->kind & kSipRequest)
      // No transfers and no subscriptions here, yet the peer gets a final answer.
      SendCanned(m->method == kRefer ? 603 : 501, m, nullptr);
  }
}

void StartReceiveThread() {
  if (g_thread.joinable()) return;
  std::memset(static_cast<void*>(&g_message), 0, sizeof g_message);
  g_thread = std::thread(ThreadMain);
}

void JoinReceiveThread() {
  if (g_thread.joinable()) g_thread.join();
}

void WakeReceiveThread(uint16_t sipPort) {
  static const char kWake[23] = "zolu-phone wakes up...";
  UdpSendTo(engine.wakeSocket, kWake, sizeof kWake, htonl(INADDR_LOOPBACK), sipPort);
}

}  // namespace zolu
