// A call's receive side: RTP datagrams from the peer are decoded and placed in
// the call's playback ring by their timestamps.
#pragma once
#include <cstdint>

#include "engine/call_session.h"
#include "media/payload_codec.h"
#include "media/playback_ring.h"

namespace zolu {

// What a playout thread owns besides its ring.
struct PlayoutContext {
  int16_t decode[kDecodeSamples];
  int decoded;  // samples of the last accepted packet
  PlayoutCodecs codecs;
  PlayoutState state;
};

// One datagram from the call's RTP socket: 1 accepted (decoded samples in the
// context, or a wake-up when session->recvHeader.wakeUp), 0 media stopped, -1
// nothing usable (sleep 2 ms and try again).
int ReceiveRtp(CallSession* session, PlayoutContext* playout);

// Thread entry, one per call with media: 0 after a normal end, -1 when the
// ring cannot be created. Ends when mediaActive is cleared or the engine stops;
// on its way out it lowers mediaSessions, closes rtpSocket and clears
// mediaRunning.
int PlayoutThread(CallSession* session);

}  // namespace zolu
