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
    case kPayloadG729Plain:
      return true;
    default:
      return false;
  }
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

// wire: the number the payload is listed with (the peer's in an answer).
void AttributeLines(Writer& w, int payload, unsigned wire) {
  switch (payload) {
    case kPayloadPcmu: w.Format("a=rtpmap:%u PCMU/8000/1\r\n", wire); break;
    case kPayloadGsm: w.Format("a=rtpmap:%u GSM/8000/1\r\n", wire); break;
    case kPayloadPcma: w.Format("a=rtpmap:%u PCMA/8000/1\r\n", wire); break;
    case kPayloadCn: w.Format("a=rtpmap:%u CN/8000\r\n", wire); break;
    case kPayloadEvent: w.Format("a=rtpmap:%u telephone-event/8000\r\na=fmtp:%u 0-11\r\n", wire, wire); break;
    case kPayloadG729: w.Format("a=rtpmap:%u RODAZ-OVO/8000/1\r\n", wire); break;
    case kPayloadG729Plain: w.Format("a=rtpmap:%u G729/8000\r\na=fmtp:%u annexb=no\r\n", wire, wire); break;
    default: break;
  }
}

// Our answer mirrors the peer's direction: what it only sends we only receive.
const char* AnswerDirection(int peerDirection) {
  switch (peerDirection) {
    case kSdpSendOnly: return "a=recvonly\r\n";
    case kSdpRecvOnly: return "a=sendonly\r\n";
    case kSdpInactive: return "a=inactive\r\n";
    default: return nullptr;
  }
}

// An offered m= line we do not take: port 0, the offered transport and first
// format, so that the answer has as many lines as the offer, in its order.
void RejectedLine(Writer& w, const SdpInfo& peer, const SdpMediaLine& line) {
  auto clip = [](const SdpSlice& s, int most) { return s.text ? (s.length < most ? s.length : most) : 0; };
  int kind = clip(line.kindText, 16);
  int transport = clip(line.transport, 32);
  int format = line.codecCount > 0 && line.firstCodec >= 0 && line.firstCodec < kSdpCodecSlots
                   ? peer.codecs[line.firstCodec].payload
                   : 0;
  w.Format("m=%.*s 0 %.*s %d\r\n", kind, kind ? line.kindText.text : "", transport,
           transport ? line.transport.text : "", format);
}

}  // namespace

int ComposeSdp(CallSession* session, int answeredMethod, char* out) {
  Writer w{out, 0, kSdpComposeCapacity};
  out[0] = '\0';
  const bool transfer = session->kind == kSessionFileTransfer;
  const unsigned port = session->rtpOnSipPort ? engine.sipPort : session->rtpPort;

  // An offer, or the answer to OPTIONS, lists everything we have; an answer
  // lists only what the peer offered too, under the peer's numbers.
  const SdpInfo& peer = session->sdp;
  const bool listAll = peer.codecCount == 0 || answeredMethod == kOptions;
  int listed[kSdpCodecSlots];
  unsigned wire[kSdpCodecSlots];
  int listedCount = 0;
  const LocalCodecList& local = engine.codecList;
  int localCount = local.count < kMaxCodecs ? local.count : kMaxCodecs;
  for (int i = 0; i < localCount; ++i) {
    int payload = local.payload[i];
    if (!Describable(payload)) continue;
    int number = listAll ? payload : PeerPayloadFor(peer, payload);
    if (number < 0) continue;
    listed[listedCount] = payload;
    wire[listedCount++] = static_cast<unsigned>(number);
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
  w.Text("\r\nt=0 0\r\n");

  if (transfer) {
    w.Format("m=data %u udp\r\n", port);
    return w.length;
  }
  // An answer has one m= line per offered one: ours where the peer's audio
  // line was, every other one turned down.
  const int lines = listAll ? 0 : (peer.lineCount < kSdpMaxMediaLines ? peer.lineCount : kSdpMaxMediaLines);
  for (int i = 0; i < lines && i < peer.audioLine; ++i) RejectedLine(w, peer, peer.lines[i]);
  w.Format("m=audio %u RTP/AVP", port);
  for (int i = 0; i < listedCount; ++i) w.Format(" %u", wire[i]);
  w.Text("\r\n");
  for (int i = 0; i < listedCount; ++i) AttributeLines(w, listed[i], wire[i]);
  if (const char* direction = listAll ? nullptr : AnswerDirection(peer.direction)) w.Text(direction);
  if (engine.netFlags != 0) w.Format("a=x-ssrc:%08x\r\n", static_cast<unsigned>(session->ssrc));
  for (int i = peer.audioLine + 1; i < lines; ++i) RejectedLine(w, peer, peer.lines[i]);
  return w.length;
}

}  // namespace zolu
