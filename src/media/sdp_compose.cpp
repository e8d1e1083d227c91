// Writing our SDP body: the offer of a call or a file transfer, or the answer to
// the peer's offer.
#include <cstdio>
#include <cstring>

#include "engine/phone_engine.h"
#include "media/sdp.h"

namespace zolu {

namespace {

// Payloads we can describe; anything else in the local list is never offered.
bool Describable(int payload) {
  switch (payload) {
    case kPayloadPcmu:
    case kPayloadGsm:
    case kPayloadPcma:
    case kPayloadCn:
    case kPayloadEvent:
    case kPayloadG729:
      return true;
    default:
      return false;
  }
}

bool PeerLists(const SdpInfo& peer, int payload) {
  int n = peer.codecCount < kSdpCodecSlots ? peer.codecCount : kSdpCodecSlots;
  for (int i = 0; i < n; ++i)
    if (peer.codecs[i].payload == payload) return true;
  return false;
}

struct Writer {
  char* out;
  int length;
  int capacity;

  void Append(const char* text, int n) {
    if (n < 0) return;
    if (n > capacity - 1 - length) n = capacity - 1 - length;
    if (n <= 0) return;
    std::memcpy(out + length, text, static_cast<size_t>(n));
    length += n;
    out[length] = '\0';
  }
  void Text(const char* text) { Append(text, static_cast<int>(std::strlen(text))); }
  template <typename... Args>
  void Format(const char* format, Args... args) {
    char line[kSdpComposeCapacity];
    int n = std::snprintf(line, sizeof line, format, args...);
    if (n > static_cast<int>(sizeof line) - 1) n = static_cast<int>(sizeof line) - 1;
    Append(line, n);
  }
};

// The part of a stored path after its last directory separator. Windows
// senders use backslashes; our own paths use slashes.
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

void LocalAddressText(Writer& w) {
  if (engine.localIpText.length > 0 && engine.localIpText.text) {
    w.Append(engine.localIpText.text, engine.localIpText.length);
    return;
  }
  char dotted[16];
  w.Append(dotted, FormatAddress(engine.localIp, dotted));
}

void AttributeLines(Writer& w, int payload) {
  switch (payload) {
    case kPayloadPcmu: w.Text("a=rtpmap:0 PCMU/8000/1\r\n"); break;
    case kPayloadGsm: w.Text("a=rtpmap:3 GSM/8000/1\r\n"); break;
    case kPayloadPcma: w.Text("a=rtpmap:8 PCMA/8000/1\r\n"); break;
    case kPayloadCn: w.Format("a=rtpmap:%u CN/8000\r\n", 13u); break;
    case kPayloadEvent: w.Text("a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n"); break;
    case kPayloadG729: w.Format("a=rtpmap:%u RODAZ-OVO/8000/1\r\n", 120u); break;
    default: break;
  }
}

}  // namespace

int ComposeSdp(CallSession* session, const SipMessage* answered, char* out) {
  Writer w{out, 0, kSdpComposeCapacity};
  out[0] = '\0';
  const bool transfer = session->kind == kSessionFileTransfer;
  const unsigned port = session->rtpOnSipPort ? engine.sipPort : session->rtpPort;

  // An offer, or the answer to OPTIONS, lists everything we have; an answer
  // lists only what the peer offered too.
  const bool listAll = session->sdp.codecCount == 0 || (answered && answered->method == kOptions);
  int listed[kSdpCodecSlots];
  int listedCount = 0;
  const LocalCodecList& local = engine.codecList;
  int localCount = local.count < kMaxCodecs ? local.count : kMaxCodecs;
  for (int i = 0; i < localCount; ++i) {
    int payload = local.payload[i];
    if (!Describable(payload)) continue;
    if (!listAll && !PeerLists(session->sdp, payload)) continue;
    listed[listedCount++] = payload;
  }

  if (transfer)
    w.Format("v=0\r\no=- 0 %d IN IP4 ", static_cast<int>(session->transfer.fileSize));
  else
    w.Text("v=0\r\no=- 1 2 IN IP4 ");
  LocalAddressText(w);
  w.Text("\r\n");

  if (transfer) {
    w.Text("s=A File transfer\r\n");
    w.Format("i=%s\r\nc=IN IP4 ", FileNamePart(session->transfer.fileName));
  } else {
    w.Text("s=A SIP call\r\nc=IN IP4 ");
  }
  if (session->mediaAddressOverride)
    w.Text(session->mediaAddressOverride);
  else if (session->localAddress.text)
    w.Append(session->localAddress.text, session->localAddress.length);
  w.Text("\r\nt=0 0\r\nm=");

  if (transfer) {
    w.Format("data %u udp\r\n", port);
    return w.length;
  }
  w.Format("audio %u RTP/AVP", port);
  for (int i = 0; i < listedCount; ++i) w.Format(" %u", static_cast<unsigned>(listed[i]));
  w.Text("\r\n");
  for (int i = 0; i < listedCount; ++i) AttributeLines(w, listed[i]);
  if (engine.netFlags != 0) w.Format("a=x-ssrc:%08x\r\n", static_cast<unsigned>(session->ssrc));
  return w.length;
}

}  // namespace zolu
