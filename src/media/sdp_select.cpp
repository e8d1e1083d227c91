// Choosing the payload a call sends: our order of preference decides, not the peer's.
#include "engine/phone_engine.h"
#include "media/sdp.h"

namespace zolu {

namespace {
constexpr uint32_t kPayloadTypeBits = 0x007F0000u;  // in the host form of rtpHeader
}

int SelectSendPayload(CallSession* session, const SdpInfo* peer) {
  const LocalCodecList& local = engine.codecList;
  int localCount = local.count < kMaxCodecs ? local.count : kMaxCodecs;
  int peerCount = peer->codecCount < kSdpCodecSlots ? peer->codecCount : kSdpCodecSlots;
  for (int i = 0; i < localCount; ++i) {
    int payload = local.payload[i];
    // Comfort noise and telephone events ride along with a voice payload.
    if (payload == kPayloadCn || payload == 19 || payload == kPayloadEvent) continue;
    if (payload < 0 || payload > 127) continue;
    for (int j = 0; j < peerCount; ++j) {
      if (peer->codecs[j].payload != payload) continue;
      session->sendPayload = payload;
      session->rtpHeader = (session->rtpHeader & ~kPayloadTypeBits) |
                           (static_cast<uint32_t>(payload) << 16);
      return payload;
    }
  }
  return -1;
}

}  // namespace zolu
