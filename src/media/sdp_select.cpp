// Choosing the payload a call sends: our order of preference decides, not the
// peer's. A peer's dynamic payload number means what its rtpmap line says;
// only the static numbers stand for themselves.
#include <strings.h>

#include <cstring>

#include "engine/phone_engine.h"
#include "media/payload_codec.h"
#include "media/sdp.h"

namespace zolu {

namespace {

constexpr uint32_t kPayloadTypeBits = 0x007F0000u;  // in the host form of rtpHeader

bool NameIs(const SdpSlice& name, const char* text) {
  size_t n = std::strlen(text);
  return name.text && name.length == static_cast<int>(n) && strncasecmp(name.text, text, n) == 0;
}

bool IsSignalling(int payload) { return payload == kPayloadCn || payload == kComfortNoiseAlt || payload == kPayloadEvent; }

}  // namespace

int OurCodecFor(const SdpCodecEntry& entry) {
  switch (entry.payload) {
    case kPayloadPcmu:
    case kPayloadGsm:
    case kPayloadPcma:
    case kPayloadCn:
    case kPayloadG729Plain:
      return entry.payload;
    default:
      break;
  }
  if (entry.payload < 0 || entry.payload > 127 || entry.clockRate != 8000 || entry.channels > 1) return kNoPayload;
  static const struct {
    const char* name;
    int payload;
  } kNames[] = {{"telephone-event", kPayloadEvent}, {"RODAZ-OVO", kPayloadG729}, {"G729", kPayloadG729Plain},
                {"PCMU", kPayloadPcmu},           {"PCMA", kPayloadPcma},       {"GSM", kPayloadGsm},
                {"CN", kPayloadCn}};
  for (const auto& n : kNames)
    if (NameIs(entry.encodingName, n.name)) return n.payload;
  return kNoPayload;
}

int AudioCodecRange(const SdpInfo& peer, int* first) {
  int total = peer.codecCount < kSdpCodecSlots ? peer.codecCount : kSdpCodecSlots;
  *first = 0;
  // A record without m= lines is taken as one list (as tests and the
  // OPTIONS answer build it); otherwise only the audio line counts.
  if (peer.lineCount == 0) return total;
  if (peer.audioLine < 0 || peer.audioLine >= kSdpMaxMediaLines || peer.audioLine >= peer.lineCount) return 0;
  const SdpMediaLine& line = peer.lines[peer.audioLine];
  *first = line.firstCodec;
  int n = line.codecCount;
  if (*first < 0 || *first > total) return 0;
  if (n > total - *first) n = total - *first;
  return n < 0 ? 0 : n;
}

int PeerPayloadFor(const SdpInfo& peer, int ours) {
  int first = 0;
  int n = AudioCodecRange(peer, &first);
  for (int i = first; i < first + n; ++i)
    if (OurCodecFor(peer.codecs[i]) == ours) return peer.codecs[i].payload;
  return kNoPayload;
}

int SelectSendPayload(CallSession* session, const SdpInfo* peer) {
  const LocalCodecList& local = engine.codecList;
  int localCount = local.count < kMaxCodecs ? local.count : kMaxCodecs;
  int chosen = kNoPayload, wire = kNoPayload;
  for (int i = 0; i < localCount && chosen < 0; ++i) {
    int payload = local.payload[i];
    // Comfort noise and telephone events ride along with a voice payload.
    if (IsSignalling(payload) || payload < 0 || payload > 127) continue;
    wire = PeerPayloadFor(*peer, payload);
    if (wire >= 0) chosen = payload;
  }
  if (chosen < 0) return -1;

  RtpPayloadMap map{};
  map.valid = 1;
  map.send = chosen;
  map.sendWire = wire;
  map.event = CodecListHas(local, kPayloadEvent) ? PeerPayloadFor(*peer, kPayloadEvent) : kNoPayload;
  map.comfortNoise = CodecListHas(local, kPayloadCn) ? PeerPayloadFor(*peer, kPayloadCn) : kNoPayload;
  map.ptime = peer->ptime > 0 && peer->ptime < kChunkMs ? kChunkMs / 2 : kChunkMs;
  map.held = peer->direction == kSdpSendOnly || peer->direction == kSdpInactive;
  std::memset(map.receive, -1, sizeof map.receive);
  int first = 0;
  int n = AudioCodecRange(*peer, &first);
  for (int i = first; i < first + n; ++i) {
    int number = peer->codecs[i].payload;
    int ours = OurCodecFor(peer->codecs[i]);
    if (number < 0 || number > 127 || ours < 0 || !CodecListHas(local, ours)) continue;
    if (map.receive[number] < 0) map.receive[number] = static_cast<int8_t>(ours);
  }
  // Older peers send comfort noise as 19 whatever they negotiated.
  if (map.comfortNoise >= 0 && map.receive[kComfortNoiseAlt] < 0) map.receive[kComfortNoiseAlt] = kPayloadCn;

  session->payloads = map;
  session->sendPayload = chosen;
  session->rtpHeader = (session->rtpHeader & ~kPayloadTypeBits) | (static_cast<uint32_t>(wire) << 16);
  return chosen;
}

}  // namespace zolu
