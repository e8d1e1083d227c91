// Receiving a call's RTP over loopback: latching, the source filter, the
// sequence check, wake-ups; and where the playout puts what it accepted.
#include <arpa/inet.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "media/payload_codec.h"
#include "media/playout_background.h"
#include "media/playout_thread.h"
#include "media/rtp_receive.h"
#include "platform/audio/sound_result.h"
#include "platform/clock.h"
#include "storage/app_config.h"
#include "storage/codec_list.h"
#include "rtp_wire_support.h"

namespace zolu {
namespace {

using test::Loopback;

struct Rtp {
  uint16_t sequence;
  uint32_t timestamp;
  uint32_t ssrc;
  int payloadType = kPayloadPcmu;
  std::vector<uint8_t> payload = std::vector<uint8_t>(320, 0xFF);
  int version = 2;
  int csrcCount = 0;
};

std::vector<uint8_t> Datagram(const Rtp& r) {
  std::vector<uint8_t> d(12);
  d[0] = static_cast<uint8_t>(r.version << 6 | r.csrcCount);
  d[1] = static_cast<uint8_t>(r.payloadType);
  d[2] = static_cast<uint8_t>(r.sequence >> 8);
  d[3] = static_cast<uint8_t>(r.sequence);
  for (int i = 0; i < 4; ++i) {
    d[4 + i] = static_cast<uint8_t>(r.timestamp >> (24 - 8 * i));
    d[8 + i] = static_cast<uint8_t>(r.ssrc >> (24 - 8 * i));
  }
  d.insert(d.end(), r.payload.begin(), r.payload.end());
  return d;
}

uint32_t g_now = 50000;
uint32_t FixedTick() { return g_now; }

class RtpReceiveTest : public test::WireTest {
 protected:
  void SetUp() override {
    WireTest::SetUp();
    s_ = &sessions[0];
    s_->inUse = 1;
    s_->kind = kSessionCall;
    s_->mediaActive = 1;
    s_->rtpSocket = Socket();
    s_->rtpPort = UdpLocalPort(s_->rtpSocket);
    p_.reset(new Playout());
    p_->socket = s_->rtpSocket;
    InitPlayoutState(&p_->state, false);
    peer_ = Socket();
    stranger_ = Socket(Loopback(2));
    // What the peer's SDP said: its address, another port than it sends from.
    s_->peerRtpIp = s_->peerMediaIp = Loopback();
    s_->peerRtpPort = s_->peerMediaPort = 9;
  }
  void TearDown() override {
    ReleasePlayoutCodecs(&p_->codecs);
    delete p_->ring;
    WireTest::TearDown();
  }

  int Send(int from, const Rtp& r) {
    std::vector<uint8_t> d = Datagram(r);
    EXPECT_EQ(UdpSendTo(from, d.data(), d.size(), Loopback(), s_->rtpPort), static_cast<int>(d.size()));
    return ReceiveRtp(s_, p_.get());
  }

  // A ring of its own, not on any device: the cursor moves only when the
  // playout moves it.
  void MakeRing() {
    p_->ring = new PlayBuffer(kPlaybackRingBytes, 8000);
    ASSERT_TRUE(p_->ring->Valid());
  }
  std::vector<int16_t> RingAt(uint32_t offset, int samples) {
    std::vector<int16_t> out(static_cast<size_t>(samples));
    void* first = nullptr;
    void* second = nullptr;
    uint32_t a = 0, b = 0;
    EXPECT_EQ(p_->ring->Lock(offset, static_cast<uint32_t>(samples * 2), &first, &a, &second, &b, 0), kDsOk);
    std::memcpy(out.data(), first, a);
    if (second) std::memcpy(reinterpret_cast<uint8_t*>(out.data()) + a, second, b);
    p_->ring->Unlock(first, a, second, b);
    return out;
  }
  uint32_t Cursor() {
    uint32_t play = 0;
    p_->ring->GetCurrentPosition(&play, nullptr);
    return play;
  }
  // Receives and plays one packet; returns what was decoded.
  std::vector<int16_t> Play(const Rtp& r) {
    EXPECT_EQ(Send(peer_, r), 1);
    std::vector<int16_t> decoded(p_->decode, p_->decode + p_->decoded);
    PlayPacket(s_, p_.get());
    return decoded;
  }

  CallSession* s_ = nullptr;
  std::unique_ptr<Playout> p_;
  int peer_ = -1, stranger_ = -1;
};

// A packet overtaken by the one after it: with the distance following the
// network it still plays in its own place while that is ahead of the cursor,
// once, and no longer counts as lost; with the fixed distance it is refused
// as any old packet.
TEST_F(RtpReceiveTest, OvertakenPacketFillsItsPlaceWhileItIsAhead) {
  for (bool adaptive : {true, false}) {
    MakeRing();
    InitPlayoutState(&p_->state, adaptive);
    s_->lastRecvSeq = 0;
    s_->lostPackets = 0;
    ASSERT_EQ(Send(peer_, {10, 3200, 9}), 1);
    StartRing(s_, p_.get());
    Play({11, 3520, 9});
    Play({13, 4160, 9});
    EXPECT_EQ(s_->lostPackets, 1u);
    Rtp late{12, 3840, 9};
    late.payload.assign(320, 0x10);
    if (!adaptive) {
      EXPECT_EQ(Send(peer_, late), -1);
      EXPECT_EQ(s_->lostPackets, 1u);
    } else {
      std::vector<int16_t> samples = Play(late);
      EXPECT_EQ(RingAt(RingOffset(3840), 320), samples);
      EXPECT_EQ(RingAt(RingOffset(4160), 320), std::vector<int16_t>(320, 0)) << "the newer packet stays";
      EXPECT_EQ(s_->lostPackets, 0u);
      EXPECT_EQ(s_->lastRecvSeq, 13);
      EXPECT_EQ(Send(peer_, late), -1) << "once";
      // One whose place has been played is dropped as late.
      ASSERT_EQ(p_->ring->SetCurrentPosition(RingOffset(3520 + 320)), kDsOk);
      Rtp older{11, 3520, 9};
      EXPECT_EQ(Send(peer_, older), -1) << "seen already";
      Play({14, 4480, 9});
      Play({16, 5120, 9});
      ASSERT_EQ(p_->ring->SetCurrentPosition(RingOffset(5120)), kDsOk);
      uint32_t late0 = p_->state.stats.late;
      Rtp behind{15, 4800, 9};
      behind.payload.assign(320, 0x10);
      Play(behind);
      EXPECT_EQ(p_->state.stats.late, late0 + 1);
      EXPECT_EQ(s_->lostPackets, 1u);
    }
    delete p_->ring;
    p_->ring = nullptr;
  }
}

TEST_F(RtpReceiveTest, FirstPacketLatchesItsSourcePortAndSsrc) {
  ASSERT_EQ(Send(peer_, {100, 8000, 0xABCDEF01u}), 1);
  EXPECT_EQ(p_->decoded, 320);
  EXPECT_EQ(p_->timestamp, 8000u);
  EXPECT_EQ(s_->peerSsrc, 0xABCDEF01u);
  EXPECT_TRUE(s_->flags & kSessionPeerMediaLearned);
  EXPECT_EQ(s_->peerRtpPort, UdpLocalPort(peer_));
  EXPECT_EQ(s_->peerMediaPort, UdpLocalPort(peer_));
  EXPECT_EQ(s_->peerRtpIp, Loopback());
  EXPECT_EQ(s_->natFlags, kNatPeerPortDiffers);

  // Latched: another SSRC is refused, so is a stranger on another address and port.
  EXPECT_EQ(Send(peer_, {101, 8320, 0x11111111u}), -1);
  EXPECT_EQ(Send(stranger_, {102, 8640, 0xABCDEF01u}), -1);
  // The peer's address from another port passes the filter (address or port).
  int other = Socket();
  EXPECT_EQ(Send(other, {103, 8960, 0xABCDEF01u}), 1);
  EXPECT_EQ(s_->peerRtpPort, UdpLocalPort(peer_));  // no second latch
}

TEST_F(RtpReceiveTest, ASourceOnAnotherAddressMovesTheDestination) {
  s_->peerRtpPort = s_->peerMediaPort = UdpLocalPort(stranger_);
  ASSERT_EQ(Send(stranger_, {1, 0, 5}), 1);
  EXPECT_EQ(s_->natFlags, kNatPeerAddressDiffers);
  EXPECT_EQ(s_->peerRtpIp, Loopback(2));
  EXPECT_EQ(s_->peerMediaIp, Loopback(2));
}

TEST_F(RtpReceiveTest, PacketsFromTheOwnAddressAreNotLatched) {
  engine.localIp = Loopback();  // the audio test call: the phone talks to itself
  ASSERT_EQ(Send(peer_, {1, 0, 77}), 1);
  EXPECT_EQ(s_->peerRtpPort, 9);
  EXPECT_EQ(s_->natFlags, 0);
  EXPECT_EQ(s_->peerSsrc, 77u);
  EXPECT_TRUE(s_->flags & kSessionPeerMediaLearned);
}

TEST_F(RtpReceiveTest, AnSsrcFromTheSdpFiltersStrangersUnlessRtpSharesTheSipPort) {
  s_->peerSsrc = 0x5555;
  s_->peerRtpPort = UdpLocalPort(peer_);
  EXPECT_EQ(Send(stranger_, {10, 0, 0x5555}), -1);
  s_->rtpOnSipPort = 1;
  // Any source then, but only with the announced SSRC.
  EXPECT_EQ(Send(stranger_, {11, 320, 0x6666}), -1);
  EXPECT_FALSE(s_->flags & kSessionPeerMediaLearned);
  EXPECT_EQ(Send(stranger_, {12, 640, 0x5555}), 1);  // not learned yet: this one latches
  EXPECT_EQ(s_->peerSsrc, 0x5555u);
  EXPECT_EQ(s_->natFlags, kNatPeerPortDiffers | kNatPeerAddressDiffers);
}

struct SequenceCase {
  uint16_t last, sequence;
  int result;
};

TEST_F(RtpReceiveTest, SequenceCheck) {
  const SequenceCase cases[] = {
      {100, 100, -1},   // duplicate
      {100, 99, -1},    // older
      {100, 101, 1},    //
      {100, 3099, 1},   // a jump ahead
      {100, 3100, -1},  // too far to take from one packet
      {100, 36, -1},    // from just behind
      {65530, 5, 1},    // the numbers wrap
      {65530, 21, 1},   // after a loss burst too
      {65530, 2000, 1},
      {0, 0, 1},        // nothing received yet
  };
  ASSERT_EQ(Send(peer_, {1, 0, 1}), 1);  // the source is learned: the window applies
  for (const SequenceCase& c : cases) {
    s_->lastRecvSeq = c.last;
    EXPECT_EQ(Send(peer_, {c.sequence, 0, 1}), c.result) << c.last << " -> " << c.sequence;
  }
}

// A new SDP (early media, then the answer; a re-INVITE to another media
// source) clears the learned source: the new stream's numbers start afresh,
// however far below the old ones they are.
TEST_F(RtpReceiveTest, ANewSourceStartsItsOwnSequence) {
  MakeRing();
  ASSERT_EQ(Send(peer_, {5000, 0, 0xAAAA}), 1);
  StartRing(s_, p_.get());
  Play({5001, 320, 0xAAAA});
  s_->flags &= ~kSessionPeerMediaLearned;  // what the receive dispatch does with a new SDP
  s_->peerSsrc = 0;
  for (uint16_t seq : {100, 101, 102}) {
    Play({seq, 8000u + 320u * seq, 0xBBBB});
    EXPECT_EQ(s_->lastRecvSeq, seq);
  }
  EXPECT_EQ(s_->peerSsrc, 0xBBBBu);
  EXPECT_EQ(s_->lostPackets, 0u);
  EXPECT_EQ(Send(peer_, {5002, 640, 0xAAAA}), -1);  // the old stream is gone
}

// One packet far ahead with the right SSRC must not make the genuine ones
// look old; a jump that the next packet confirms is taken.
TEST_F(RtpReceiveTest, AFarJumpNeedsTheNextPacketToConfirmIt) {
  MakeRing();
  ASSERT_EQ(Send(peer_, {100, 0, 0xAAAA}), 1);
  StartRing(s_, p_.get());
  EXPECT_EQ(Send(stranger_, {30100, 320, 0xAAAA}), -1);  // filtered: another address and port
  EXPECT_EQ(Send(peer_, {30100, 320, 0xAAAA}), -1);
  for (uint16_t seq : {101, 102, 103}) {
    Play({seq, 320u * (seq - 100), 0xAAAA});
    EXPECT_EQ(s_->lastRecvSeq, seq);
  }
  EXPECT_EQ(Send(peer_, {40000, 48000, 0xAAAA}), -1);
  Play({40001, 48320, 0xAAAA});
  EXPECT_EQ(s_->lastRecvSeq, 40001);
  EXPECT_EQ(s_->lostPackets, 0u);  // a new run, not 39897 lost packets
  Play({40002, 48640, 0xAAAA});
  EXPECT_EQ(s_->lastRecvSeq, 40002);
}

// Nothing but valid RTP of a negotiated payload moves where our audio goes,
// before the first genuine packet or after it.
TEST_F(RtpReceiveTest, StrayDatagramsNeverMoveTheDestination) {
  s_->payloads.valid = 1;
  std::memset(s_->payloads.receive, -1, sizeof s_->payloads.receive);
  s_->payloads.receive[kPayloadPcmu] = kPayloadPcmu;
  std::vector<std::vector<uint8_t>> strays;
  strays.emplace_back(40, 0x11);  // not RTP at all
  Rtp pcma{1, 0, 7};
  pcma.payloadType = kPayloadPcma;  // real RTP, but not negotiated
  strays.push_back(Datagram(pcma));
  Rtp tiny{2, 0, 7};
  tiny.payload = {0xFF};
  std::vector<uint8_t> padded = Datagram(tiny);
  padded[0] |= 0x20;
  padded.back() = 200;  // more padding than the packet holds
  strays.push_back(padded);
  auto sendStrays = [&] {
    for (const auto& d : strays) {
      ASSERT_EQ(UdpSendTo(stranger_, d.data(), d.size(), Loopback(), s_->rtpPort), static_cast<int>(d.size()));
      EXPECT_EQ(ReceiveRtp(s_, p_.get()), -1);
    }
  };
  sendStrays();
  EXPECT_EQ(s_->peerRtpIp, Loopback());
  EXPECT_EQ(s_->peerRtpPort, 9);
  EXPECT_EQ(s_->peerMediaPort, 9);
  EXPECT_FALSE(s_->flags & kSessionPeerMediaLearned);

  ASSERT_EQ(Send(peer_, {10, 0, 0xCAFE}), 1);
  EXPECT_EQ(s_->peerRtpPort, UdpLocalPort(peer_));
  sendStrays();
  EXPECT_EQ(Send(stranger_, {11, 320, 0xBAD}), -1);
  EXPECT_EQ(s_->peerRtpIp, Loopback());
  EXPECT_EQ(s_->peerRtpPort, UdpLocalPort(peer_));
  EXPECT_EQ(s_->peerSsrc, 0xCAFEu);
}

// The caller announced its SSRC; while the phone rings a stranger on the
// caller's own address sends first. The call must still hear the caller.
TEST_F(RtpReceiveTest, AStrangersSsrcFromTheCallersAddressIsRefused) {
  s_->peerSsrc = 0x5555;  // from the caller's a=x-ssrc
  int neighbour = Socket();  // the caller's address, another port
  EXPECT_EQ(Send(neighbour, {7000, 0, 0x6666}), -1);
  EXPECT_FALSE(s_->flags & kSessionPeerMediaLearned);
  EXPECT_EQ(s_->peerRtpPort, 9);
  EXPECT_EQ(Send(peer_, {20, 0, 0x5555}), 1);
  EXPECT_EQ(s_->peerRtpPort, UdpLocalPort(peer_));
  EXPECT_EQ(Send(neighbour, {7001, 320, 0x6666}), -1);
  EXPECT_EQ(Send(peer_, {21, 320, 0x5555}), 1);
}

// Our codec for the peer's numbers: a negotiated 96 is a telephone event, a
// 101 that the peer gave to opus is nobody's.
TEST_F(RtpReceiveTest, ReceivedNumbersAreMappedToOurCodecs) {
  s_->payloads.valid = 1;
  std::memset(s_->payloads.receive, -1, sizeof s_->payloads.receive);
  s_->payloads.receive[kPayloadPcmu] = kPayloadPcmu;
  s_->payloads.receive[96] = kPayloadEvent;
  Rtp event{1, 0, 3};
  event.payloadType = 96;
  event.payload = {5, 10, 0x01, 0x40};
  ASSERT_EQ(Send(peer_, event), 1);
  EXPECT_EQ(p_->payloadType, kPayloadEvent);
  EXPECT_EQ(p_->decoded, 320);
  event.sequence = 2;
  event.payloadType = 101;
  EXPECT_EQ(Send(peer_, event), -1);
}

TEST_F(RtpReceiveTest, HeaderExtensionAndPaddingAreNotAudio) {
  Rtp r{1, 0, 4};
  r.payload.assign(160, 0xFF);
  std::vector<uint8_t> d = Datagram(r);
  d[0] |= 0x10;
  const uint8_t extension[] = {0xBE, 0xDE, 0x00, 0x01, 0x10, 0x20, 0x30, 0x40};
  d.insert(d.begin() + 12, extension, extension + sizeof extension);
  d[0] |= 0x20;
  d.insert(d.end(), {0, 0, 3});
  ASSERT_EQ(UdpSendTo(peer_, d.data(), d.size(), Loopback(), s_->rtpPort), static_cast<int>(d.size()));
  ASSERT_EQ(ReceiveRtp(s_, p_.get()), 1);
  EXPECT_EQ(p_->decoded, 160);
  EXPECT_EQ(p_->payload, p_->datagram + 20);
}

TEST_F(RtpReceiveTest, WakeUpsAndRefusedDatagrams) {
  s_->rtpWakeTime = 0x12345678u;
  uint32_t wake = s_->rtpWakeTime;
  ASSERT_EQ(UdpSendTo(peer_, &wake, 4, Loopback(), s_->rtpPort), 4);
  EXPECT_EQ(ReceiveRtp(s_, p_.get()), 1);
  EXPECT_EQ(p_->wake, 1);
  EXPECT_EQ(s_->lastRecvLength, 4);
  uint32_t other = wake + 1;
  ASSERT_EQ(UdpSendTo(peer_, &other, 4, Loopback(), s_->rtpPort), 4);
  EXPECT_EQ(ReceiveRtp(s_, p_.get()), -1);

  Rtp shortOne{1, 0, 1};
  shortOne.payload.clear();  // 12 bytes
  Rtp version1{2, 0, 1};
  version1.version = 1;
  Rtp csrc{3, 0, 1};
  csrc.csrcCount = 15;  // a header longer than the datagram
  csrc.payload.resize(20);
  Rtp gsm65{4, 0, 1};
  gsm65.payloadType = kPayloadGsm;
  gsm65.payload.assign(65, 0xD0);
  Rtp unknown{5, 0, 1};
  unknown.payloadType = 96;
  for (const Rtp& r : {shortOne, version1, csrc, gsm65, unknown}) EXPECT_EQ(Send(peer_, r), -1) << r.sequence;
  Rtp gsm66 = gsm65;
  gsm66.payload.assign(66, 0xD0);
  EXPECT_EQ(Send(peer_, gsm66), 1);
  EXPECT_EQ(p_->decoded, 320);
}

TEST_F(RtpReceiveTest, StoppedMediaAndAClosedSocket) {
  s_->mediaActive = 0;
  EXPECT_EQ(Send(peer_, {1, 0, 1}), 0);
  // Call control closes the socket (shut down, then closed) before it clears
  // mediaActive: the playout's own descriptor then reads nothing, and that
  // ends the media at once instead of after the receive's time-out.
  s_->mediaActive = 1;
  int own = UdpDuplicate(s_->rtpSocket);
  ASSERT_GT(own, 0);
  p_->socket = own;
  UdpClose(s_->rtpSocket);
  s_->rtpSocket = 0;
  EXPECT_EQ(ReceiveRtp(s_, p_.get()), 0);
  EXPECT_EQ(s_->mediaActive, 0);
  UdpClose(own);
}

TEST_F(RtpReceiveTest, PacketsLandAtTheirTimestampsWithTheCursorBehind) {
  MakeRing();
  SetTickSource(FixedTick);
  engine.mediaSessions = 1;
  appConfig.outputVolume = 0;
  ASSERT_EQ(Send(peer_, {500, 0, 9}), 1);
  StartRing(s_, p_.get());
  EXPECT_EQ(s_->lastRecvSeq, 500);
  EXPECT_EQ(Cursor(), kPlaybackRingBytes - kPlayoutTarget);

  std::vector<uint8_t> ramp(320);
  for (int i = 0; i < 320; ++i) ramp[i] = static_cast<uint8_t>(i);
  Rtp second{501, 320, 9};
  second.payload = ramp;
  std::vector<int16_t> decoded = Play(second);
  EXPECT_EQ(RingAt(640, 320), decoded);
  // The first packet after the start resynchronises: 3000 bytes behind it.
  EXPECT_EQ(Cursor(), 640 + kPlaybackRingBytes - kPlayoutTarget);
  // Behind the packet's samples the ring holds its concealment (one packet's
  // time), then background.
  EXPECT_NE(RingAt(1280, 100), std::vector<int16_t>(PlayoutBackground() + 320, PlayoutBackground() + 420));
  EXPECT_EQ(RingAt(1280 + 640, 100), std::vector<int16_t>(PlayoutBackground() + 640, PlayoutBackground() + 740));
  // Wake time: now + (distance + decoded bytes) * 1000 / 16000 + 500.
  EXPECT_EQ(s_->rtpWakeTime, g_now + (3000 + 640) * 1000 / 16000 + 500);
  EXPECT_EQ(s_->playoutVolume, -8000);

  // The next packet is within the window: the cursor stays.
  Play({502, 640, 9});
  EXPECT_EQ(Cursor(), 640 + kPlaybackRingBytes - kPlayoutTarget);
  // A jump of one second moves it 3000 bytes behind the new place; the
  // skipped numbers count as lost.
  Play({510, 640 + 8000, 9});
  EXPECT_EQ(Cursor(), (2 * (640 + 8000) - kPlayoutTarget) % kPlaybackRingBytes);
  EXPECT_EQ(s_->lostPackets, 7u);
  EXPECT_EQ(s_->lastRecvSeq, 510);
  SetTickSource(nullptr);
}

TEST_F(RtpReceiveTest, ComfortNoiseRightAfterSpeechFadesItsLastFiveMilliseconds) {
  MakeRing();
  engine.mediaSessions = 2;  // pauses are silent with two calls
  ASSERT_EQ(Send(peer_, {1, 0, 9}), 1);
  StartRing(s_, p_.get());
  Rtp loud{2, 320, 9};
  loud.payload.assign(320, 0x80);  // u-law 0x80: +32124
  std::vector<int16_t> speech = Play(loud);
  Rtp cn{3, 640, 9};
  cn.payloadType = 13;
  cn.payload.assign(1, 70);
  Play(cn);
  // The CN buffer went 80 bytes back, over the speech's last 40 samples, which fade.
  std::vector<int16_t> tail = RingAt(1280 - 80, 41);
  EXPECT_EQ(tail[0], speech[280]);
  EXPECT_LT(std::abs(tail[39]), 1000);
  EXPECT_EQ(tail[40], 0);  // then silence: two calls have media

  // Comfort noise after a gap in the numbers does not fade.
  Play({10, 8000, 9});
  Rtp late{12, 8320, 9};
  late.payloadType = 13;
  late.payload.assign(1, 70);
  Play(late);
  EXPECT_EQ(RingAt(2 * 8320, 40), std::vector<int16_t>(40, 0));
}

// A 200 Hz tone at the given timestamp, 320 samples.
std::vector<int16_t> ToneChunk(uint32_t timestamp) {
  std::vector<int16_t> pcm(320);
  for (int i = 0; i < 320; ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 200 * (timestamp + i) / 8000.0));
  return pcm;
}

double Rms(const int16_t* x, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / n);
}

// How much of the first n samples' energy is a 200 Hz tone, at any phase (the
// codecs delay it): 1 for the tone, near 0 for the background hum.
double ToneShare(const std::vector<int16_t>& x, int n) {
  double c = 0, s = 0, cc = 0, ss = 0, cs = 0, all = 0;
  for (int i = 0; i < n; ++i) {
    double a = std::cos(2 * M_PI * 200 * i / 8000.0), b = std::sin(2 * M_PI * 200 * i / 8000.0);
    c += x[i] * a;
    s += x[i] * b;
    cc += a * a;
    ss += b * b;
    cs += a * b;
    all += static_cast<double>(x[i]) * x[i];
  }
  double det = cc * ss - cs * cs;
  double ka = (c * ss - s * cs) / det, kb = (s * cc - c * cs) / det;
  return all > 0 ? (ka * c + kb * s) / all : 0;
}

struct LossCase {
  int payloadType;
  int bytes;
  bool ownConcealment;  // the codec conceals the gap once the next packet is there
};

// Packet 4 of a tone is lost. Its time plays the tone carried on and fading,
// not the pause background: right away from packet 3's samples, and for
// G.729 from the decoder's own concealment once packet 5 shows the gap.
TEST_F(RtpReceiveTest, ALostPacketPlaysTheSoundCarriedOnNotTheBackground) {
  ASSERT_EQ(CreateSharedEncoders(), 0);
  const LossCase cases[] = {{kPayloadPcmu, 320, false}, {kPayloadGsm, 66, false}, {kPayloadG729, 72, true},
                            {kPayloadG729Plain, 40, true}};
  engine.mediaSessions = 1;
  for (const LossCase& c : cases) {
    MakeRing();
    InitPlayoutState(&p_->state, false);
    s_->lastRecvSeq = 0;
    const uint32_t base = 3200;
    auto packet = [&](uint16_t seq) {
      Rtp r{seq, base + 320u * (seq - 1u), 9};
      r.payloadType = c.payloadType;
      r.payload.resize(static_cast<size_t>(c.bytes));
      EXPECT_EQ(EncodeChunk(c.payloadType, ToneChunk(r.timestamp).data(), r.payload.data(), nullptr), c.bytes);
      return r;
    };
    ASSERT_EQ(Send(peer_, packet(1)), 1);
    StartRing(s_, p_.get());
    Play(packet(2));
    Play(packet(3));
    const uint32_t slot = RingOffset(base + 3 * 320);
    std::vector<int16_t> carried = RingAt(slot, 320);
    std::vector<int16_t> background(PlayoutBackground() + 320, PlayoutBackground() + 640);
    std::vector<int16_t> truth = ToneChunk(base + 3 * 320);
    EXPECT_GT(ToneShare(carried, 160), 0.8) << c.payloadType;
    EXPECT_LT(ToneShare(background, 160), 0.2);
    EXPECT_LT(Rms(carried.data() + 280, 40), 0.2 * Rms(truth.data(), 320)) << c.payloadType;

    Play(packet(5));
    EXPECT_EQ(s_->lostPackets, 1u) << c.payloadType;
    std::vector<int16_t> concealed = RingAt(slot, 320);
    EXPECT_NE(concealed, background) << c.payloadType;
    if (c.ownConcealment) {
      EXPECT_NE(concealed, carried) << c.payloadType;
      EXPECT_GT(Rms(concealed.data(), 320), 0.25 * Rms(truth.data(), 320)) << c.payloadType;
    } else {
      EXPECT_EQ(concealed, carried) << c.payloadType;
    }
    ReleasePlayoutCodecs(&p_->codecs);
    std::memset(&p_->codecs, 0, sizeof p_->codecs);
    delete p_->ring;
    p_->ring = nullptr;
    s_->lostPackets = 0;
  }
}

TEST_F(RtpReceiveTest, AWakeUpFillsTheRingWithBackgroundOrSilence) {
  MakeRing();
  s_->rtpWakeTime = 777;
  for (int calls : {1, 2}) {
    engine.mediaSessions = calls;
    uint32_t wake = s_->rtpWakeTime;
    ASSERT_EQ(UdpSendTo(peer_, &wake, 4, Loopback(), s_->rtpPort), 4);
    ASSERT_EQ(ReceiveRtp(s_, p_.get()), 1);
    p_->state.resync = 0;
    PlayPacket(s_, p_.get());
    EXPECT_EQ(p_->state.resync, 1);
    std::vector<int16_t> ring = RingAt(0, kBackgroundSamples);
    if (calls == 1)
      EXPECT_EQ(ring, std::vector<int16_t>(PlayoutBackground(), PlayoutBackground() + kBackgroundSamples));
    else
      EXPECT_EQ(ring, std::vector<int16_t>(kBackgroundSamples, 0));
  }
}

}  // namespace
}  // namespace zolu
