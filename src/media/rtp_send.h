// Sending one packet per chunk to every call whose media runs: the RTP header
// rules and the send pass of the capture thread.
#pragma once
#include <cstdint>

#include "engine/call_session.h"
#include "media/payload_codec.h"

namespace zolu {

constexpr int kRtpHeaderBytes = 12;
constexpr int kPayloadComfortNoise = 13;
constexpr int kPayloadTelephoneEvent = 101;

// Writes the 12 header bytes for a packet of the given payload type into the
// session's rtpPacket: the sequence number moves on by one, the marker is set
// when the payload type differs from the last one sent (or when marker asks
// for it), and the session's own payload type stays in rtpHeader whatever
// this packet carries. Returns 12.
int ComposeRtpHeader(CallSession* session, int payload, uint32_t timestamp, bool marker = false);

// Reads the session's own (send) payload type from its header word.
int SessionPayload(const CallSession* session);

enum SendPassKind : int {
  kPassAudio = 0,         // the chunk in each call's own payload
  kPassComfortNoise = 1,  // payload 13, one byte; silence in the call's codec
                          // where comfort noise was not negotiated
  kPassEvent = 2,         // payload 101, the four event bytes
  kPassKeepAlive = 3,     // an empty datagram, no RTP header
};

struct SendPass {
  int kind;
  const int16_t* chunk;  // 320 samples for an audio pass
  uint32_t timestamp;
  uint8_t event[4];      // for an event pass
  bool eventStart;       // its first packet: marked, whatever went before
  ChunkEncodeCache* cache;
};

// True when the slot takes part in a send pass (a held call takes part in
// keep-alives only).
bool SendEligible(const CallSession* session);

// One packet to every eligible call, in slot order; stops early when no call
// has media any more. Returns the number of datagrams sent.
int RunSendPass(SendPass* pass);

}  // namespace zolu
