// The phone's ordered list of payload numbers it offers, built once at start-up.
#pragma once

namespace zolu {

enum Payload : int {
  kPayloadPcmu = 0,
  kPayloadGsm = 3,
  kPayloadPcma = 8,
  kPayloadCn = 13,
  kPayloadG729Plain = 18,  // G.729 Annex A as RFC 3551 frames it, without Annex B
  kPayloadEvent = 101,
  kPayloadG729 = 120,  // offered as "RODAZ-OVO"
};

constexpr int kMaxCodecs = 125;

struct LocalCodecList {
  int count;
  int payload[128];
};

// Appends a payload unless it is already listed or the list is full. Returns 0 or -1.
int CodecListAppend(LocalCodecList& list, int payload);
bool CodecListHas(const LocalCodecList& list, int payload);

}  // namespace zolu
