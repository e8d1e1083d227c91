// Receiving a call's RTP: the source filter, learning the peer's real address
// from its first packet, the sequence check and decoding.
#pragma once
#include <cstdint>

#include "engine/call_session.h"
#include "media/payload_codec.h"
#include "media/playback_ring.h"
#include "platform/audio/sound_output.h"

namespace zolu {

// What one playout thread owns: its own descriptor of the call's RTP socket
// (so that the number cannot be reused under it once call control closes the
// socket), the last datagram and its header, the decode buffer, the decoder
// states and the ring.
struct Playout {
  int socket;
  uint8_t datagram[kRtpReceiveBuffer];
  int length;
  uint32_t sourceIp;    // network order
  uint16_t sourcePort;  // host order

  int wake;  // the last result was a wake-up
  uint32_t firstWord;
  int payloadType;  // our codec number for what the peer sent
  uint16_t sequence;
  uint32_t timestamp;
  uint32_t ssrc;
  int headerLength;
  const uint8_t* payload;
  int payloadLength;

  // The number after a far jump ahead, which would confirm it; kNoProbation
  // when no jump waits. Cleared whenever the source is learned afresh.
  uint32_t probation;

  // An older packet than the newest, overtaken on the way, whose samples may
  // still be ahead of the cursor (only while the distance follows the network).
  int overtaken;
  // Bit i: the packet numbered i before lastRecvSeq has come.
  uint32_t seenBehind;

  int decoded;  // samples
  int16_t decode[kDecodeSamples];
  // What the codec made up for packets lost just before this one; it belongs
  // in the ring right before the packet's own samples.
  int concealed;  // samples
  int16_t concealment[kMaxConcealedPackets * kChunkSamples];
  PlayoutCodecs codecs;
  PlayoutState state;
  PlayBuffer* ring;
  SoundOutput* output;
};

constexpr uint32_t kNoProbation = 0x10000;
// How far behind the newest an overtaken packet may be and still play: the
// width of Playout::seenBehind.
constexpr uint16_t kOvertakenWindow = 32;

// How long one receive may block before the caller looks at the call's flags
// again; a closed socket ends the wait at once anyway.
constexpr int kReceiveWaitMs = 200;

// 1 accepted (samples in playout->decode, or a wake-up with playout->wake
// set), 0 the call's media stopped, -1 nothing usable.
int ReceiveRtp(CallSession* session, Playout* playout);

}  // namespace zolu
