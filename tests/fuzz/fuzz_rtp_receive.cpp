// Any run of datagrams reaching a call's RTP port from the peer, the peer's
// address on another port, and a stranger: the source, SSRC and sequence gates,
// decoding and the placement in the playout ring stay inside their buffers; a
// stranger never moves where our media goes once the peer is known.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/phone_engine.h"
#include "media/playback_ring.h"
#include "media/playout_thread.h"
#include "media/rtp_receive.h"
#include "platform/audio/play_buffer.h"
#include "platform/net/udp.h"
#include "storage/app_config.h"
#include "storage/codec_list.h"

namespace {

using namespace zolu;

uint32_t Loopback(int last) { return htonl(0x7F000000u | static_cast<uint32_t>(last)); }

struct Wire {
  int call = -1;
  int peer = -1, peerOther = -1, stranger = -1;
};

Wire& Sockets() {
  static Wire w = [] {
    Wire s;
    s.call = UdpOpen(Loopback(1), 0);
    s.peer = UdpOpen(Loopback(1), 0);
    s.peerOther = UdpOpen(Loopback(1), 0);
    s.stranger = UdpOpen(Loopback(2), 0);
    if (s.call < 0 || s.peer < 0 || s.peerOther < 0 || s.stranger < 0) std::abort();
    return s;
  }();
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Wire& w = Sockets();
  engine.running = 1;
  engine.localIp = htonl(0x0A000001u);  // loopback sources count as foreign
  appConfig.outputVolume = 160;
  static CallSession* s = new CallSession();
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->inUse = 1;
  s->kind = kSessionCall;
  s->mediaActive = 1;
  s->rtpSocket = w.call;
  s->rtpPort = UdpLocalPort(w.call);
  s->peerRtpIp = s->peerMediaIp = Loopback(1);
  s->peerRtpPort = s->peerMediaPort = 9;
  static Playout* p = new Playout();
  ReleasePlayoutCodecs(&p->codecs);
  delete p->ring;
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->socket = w.call;
  p->ring = new PlayBuffer(kPlaybackRingBytes, 8000);
  InitPlayoutState(&p->state, true);

  bool started = false;
  while (size >= 2) {
    const uint8_t control = data[0];
    size_t n = data[1] * 8u;
    data += 2;
    size -= 2;
    if (n > size) n = size;
    const int from = (control & 3) == 2 ? w.stranger : (control & 3) == 1 ? w.peerOther : w.peer;
    const uint32_t learnedSsrc = s->peerSsrc;
    const bool learned = s->flags & kSessionPeerMediaLearned;
    const uint32_t rtpIp = s->peerRtpIp;
    const uint16_t rtpPort = s->peerRtpPort;
    if (UdpSendTo(from, data, n, Loopback(1), s->rtpPort) == static_cast<int>(n)) {
      int r = ReceiveRtp(s, p);
      if (r == 1 && !p->wake) {
        if (p->decoded < 0 || p->decoded > kDecodeSamples) std::abort();
        if (p->headerLength > p->length) std::abort();
        // A learned peer is only replaced by a packet with its own SSRC.
        if (learned && learnedSsrc != 0 && p->ssrc != learnedSsrc) std::abort();
        if (learned && learnedSsrc != 0 && (s->peerRtpIp != rtpIp || s->peerRtpPort != rtpPort)) std::abort();
        if (!started) {
          StartRing(s, p);
          started = true;
        } else {
          PlayPacket(s, p);
        }
      }
    }
    data += n;
    size -= n;
  }
  // Nothing left queued for the next input.
  uint8_t drain[2048];
  while (UdpReceiveFrom(w.call, drain, sizeof drain, nullptr, nullptr, 0) >= 0) {
  }
  return 0;
}
