/*
 * Drives ReceiveRtp and PlayoutThread with hand-built RTP datagrams over real loopback UDP
 * sockets. The fixture holds a zeroed session and playout context, a receiving socket and two
 * senders on different loopback addresses; its tests send a datagram, call ReceiveRtp on the same
 * thread, then read the return value and what changed in the session. The last test instead runs
 * the playout on a thread of its own, paces a tone at it, stops it through mediaActive and
 * measures the WAV the virtual speaker wrote.
 */
#include <arpa/inet.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_test_support.h"
#include "engine/phone_engine.h"
#include "media/payload_codec.h"
#include "media/playout_thread.h"
#include "media/sound_devices.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/wav_file.h"
#include "platform/net/udp.h"
#include "storage/app_config.h"

namespace zolu {
namespace {

const uint32_t kLoopback = htonl(0x7F000001);
// A second loopback address lets the stranger differ from the peer by IP as well as by port.
const uint32_t kLoopback2 = htonl(0x7F000002);

// An aggregate whose first three fields have no default, so the tests brace those and change a
// later field by name.
struct Packet {
  uint16_t sequence;
  uint32_t timestamp;
  uint32_t ssrc;
  int payloadType = 0;
  int payloadBytes = 160;
  int version = 2;
  uint8_t fill = 0xFF;  // u-law silence
};

// Writes a 12-byte big-endian header, then the fill bytes, and returns the total length. Shifting
// the version by 6 leaves the padding, extension and CSRC count bits at zero. `out` must have room
// for 12 + payloadBytes.
int Build(const Packet& p, uint8_t* out) {
  out[0] = static_cast<uint8_t>(p.version << 6);
  out[1] = static_cast<uint8_t>(p.payloadType);
  out[2] = static_cast<uint8_t>(p.sequence >> 8);
  out[3] = static_cast<uint8_t>(p.sequence);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<uint8_t>(p.timestamp >> (24 - 8 * i));
    out[8 + i] = static_cast<uint8_t>(p.ssrc >> (24 - 8 * i));
  }
  std::memset(out + 12, p.fill, static_cast<size_t>(p.payloadBytes));
  return 12 + p.payloadBytes;
}

class RtpReceive : public testing::Test {
 protected:
  void SetUp() override {
    session.reset(new CallSession());
    // calloc gives a context of zero bytes without running a constructor, hence the deleter that
    // calls free.
    context.reset(static_cast<PlayoutContext*>(std::calloc(1, sizeof(PlayoutContext))));
    // Port 0 lets the system pick a free port, which is then read back for the senders.
    session->rtpSocket = UdpOpen(kLoopback, 0);
    ASSERT_GT(session->rtpSocket, 0);
    port = UdpLocalPort(session->rtpSocket);
    session->mediaActive = 1;
    engine.running = 1;
    engine.shuttingDown = 0;
    engine.localIp = htonl(0x0A000001);  // the phone's own address is elsewhere
    peer = UdpOpen(kLoopback, 0);
    stranger = UdpOpen(kLoopback2, 0);
    ASSERT_GT(peer, 0);
    ASSERT_GT(stranger, 0);
  }
  void TearDown() override {
    UdpClose(session->rtpSocket);
    UdpClose(peer);
    UdpClose(stranger);
    // Must come before the fixture's members are destroyed, since the codecs sit inside the
    // context.
    ReleasePlayoutCodecs(&context->codecs);
    engine.running = 0;
  }
  // Returns ReceiveRtp's verdict: 1 for a datagram taken, -1 for one refused, 0 once media has
  // stopped.
  int SendAndReceive(int from, const Packet& p) {
    uint8_t buffer[400];
    int n = Build(p, buffer);
    EXPECT_EQ(UdpSendTo(from, buffer, static_cast<size_t>(n), kLoopback, port), n);
    return ReceiveRtp(session.get(), context.get());
  }
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<CallSession> session;
  std::unique_ptr<PlayoutContext, FreeDeleter> context;
  uint16_t port = 0;
  int peer = -1, stranger = -1;
};

TEST_F(RtpReceive, FirstPacketLatchesOntoItsSource) {
  ASSERT_EQ(SendAndReceive(peer, {100, 8000, 0xABCDEF01}), 1);
  EXPECT_EQ(context->decoded, 160);
  EXPECT_EQ(session->recvHeader.timestamp, 8000u);
  EXPECT_EQ(session->peerSsrc, 0xABCDEF01u);
  EXPECT_TRUE(session->flags & kSessionPeerMediaLearned);
  EXPECT_EQ(session->peerRtpPort, UdpLocalPort(peer));
  EXPECT_EQ(session->peerRtpIp, kLoopback);
  EXPECT_EQ(session->peerMediaPort, UdpLocalPort(peer));
  EXPECT_EQ(session->peerMediaIp, kLoopback);
  EXPECT_EQ(session->natFlags, kNatPeerPortDiffers | kNatPeerAddressDiffers);

  // Latched: another SSRC is refused, a stranger's packet too.
  EXPECT_EQ(SendAndReceive(peer, {101, 8320, 0x11111111}), -1);
  // The SSRC is the right one here, so only the source can get this packet refused.
  EXPECT_EQ(SendAndReceive(stranger, {102, 8640, 0xABCDEF01}), -1);
  EXPECT_EQ(SendAndReceive(peer, {103, 8960, 0xABCDEF01}), 1);
}

TEST_F(RtpReceive, KnownSsrcFiltersStrangersUnlessRtpSharesTheSipPort) {
  session->peerSsrc = 0x5555;  // from the peer's SDP
  session->peerRtpIp = kLoopback;
  session->peerRtpPort = UdpLocalPort(peer);
  EXPECT_EQ(SendAndReceive(stranger, {10, 0, 0x5555}), -1);
  session->rtpOnSipPort = 1;
  EXPECT_EQ(SendAndReceive(stranger, {11, 320, 0x5555}), 1);
  EXPECT_EQ(session->peerRtpIp, kLoopback2);
  EXPECT_EQ(session->natFlags, kNatPeerPortDiffers | kNatPeerAddressDiffers);
}

TEST_F(RtpReceive, OwnAddressIsNotLatched) {
  engine.localIp = kLoopback;  // the audio test: the phone talks to itself
  ASSERT_EQ(SendAndReceive(peer, {1, 0, 77}), 1);
  EXPECT_EQ(session->peerRtpPort, 0);
  EXPECT_EQ(session->natFlags, 0);
  EXPECT_EQ(session->peerSsrc, 77u);
  EXPECT_TRUE(session->flags & kSessionPeerMediaLearned);
}

// Each datagram has one defect. Those refused for something other than their order carry numbers
// above 100, so the sequence check can't be what stops them.
TEST_F(RtpReceive, RefusedDatagrams) {
  session->lastRecvSeq = 100;
  Packet old{99, 0, 1};
  Packet duplicate{100, 0, 1};
  Packet version1{101, 0, 1};
  version1.version = 1;
  Packet unknownPayload{102, 0, 1};
  unknownPayload.payloadType = 99;
  Packet tooShort{103, 0, 1};
  tooShort.payloadBytes = 0;
  for (const Packet& p : {old, duplicate, version1, unknownPayload, tooShort})
    EXPECT_EQ(SendAndReceive(peer, p), -1) << p.sequence;
  // Accepted although 101 to 103 were just refused: a refused packet doesn't advance lastRecvSeq.
  EXPECT_EQ(SendAndReceive(peer, {101, 0, 1}), 1);
  // The numbers wrap: small ones are taken after large ones.
  session->lastRecvSeq = 65530;
  // From 65530 to 5 is 11 steps forward modulo 65536.
  EXPECT_EQ(SendAndReceive(peer, {5, 0, 1}), 1);
}

TEST_F(RtpReceive, WakeUpAndStoppedMedia) {
  session->rtpWakeTime = 0x12345678;
  // A wake-up is a bare four-byte datagram equal to rtpWakeTime; one that differs by a single bit
  // is refused below.
  uint32_t wake = session->rtpWakeTime;
  ASSERT_EQ(UdpSendTo(peer, &wake, 4, kLoopback, port), 4);
  EXPECT_EQ(ReceiveRtp(session.get(), context.get()), 1);
  EXPECT_EQ(session->recvHeader.wakeUp, 1);
  EXPECT_EQ(session->lastRecvLength, 4);
  uint32_t other = 0x12345679;
  ASSERT_EQ(UdpSendTo(peer, &other, 4, kLoopback, port), 4);
  EXPECT_EQ(ReceiveRtp(session.get(), context.get()), -1);
  session->mediaActive = 0;
  EXPECT_EQ(SendAndReceive(peer, {1, 0, 1}), 0);
}

// The whole receive path on the virtual speaker, in real time.
TEST(PlayoutThreadOnVirtualSpeaker, ToneArrivesBehindTheNewestPacket) {
  ASSERT_EQ(SelectAudioBackend("virtual"), 0);
  test::ScratchFile path("call.wav");
  SetVirtualAudioFiles(nullptr, path.c_str());
  EnumerateSoundDevices();
  ASSERT_EQ(OpenSoundOutput(nullptr, true), 0);
  appConfig.outputVolume = 200;
  engine.running = 1;
  engine.localIp = htonl(0x0A000001);
  std::unique_ptr<CallSession> s(new CallSession());
  s->rtpSocket = UdpOpen(kLoopback, 0);
  ASSERT_GT(s->rtpSocket, 0);
  uint16_t port = UdpLocalPort(s->rtpSocket);
  s->mediaActive = 1;
  s->mediaRunning = 1;
  engine.mediaSessions = 1;
  int result = 1;
  std::thread playout([&] { result = PlayoutThread(s.get()); });

  int peer = UdpOpen(kLoopback, 0);
  int16_t pcm[320];
  uint8_t packet[12 + 320];
  int sent = 0;
  for (int i = 0; i < 60; ++i) {
    for (int k = 0; k < 320; ++k)
      pcm[k] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * (i * 320 + k) / 8000.0));
    Packet p{static_cast<uint16_t>(1000 + i), 5000u + 320u * i, 42};
    // Build then writes the header alone, and EncodeChunk puts the 320 payload bytes after it.
    p.payloadBytes = 0;
    Build(p, packet);
    ASSERT_EQ(EncodeChunk(0, pcm, packet + 12, nullptr), 320);
    // Sequence 1030 and its timestamp are used up but not sent, which gives the one lost packet
    // expected below. The pause is skipped too, so 1031 follows 1029 by about 40 ms.
    if (i == 30) continue;  // one packet lost on the way
    UdpSendTo(peer, packet, sizeof packet, kLoopback, port);
    ++sent;
    SleepMs(40);
  }
  SleepMs(100);
  // Atomic because the playout thread is still running; the join then makes `result` and the
  // session fields fit to read.
  std::atomic_ref<int>(s->mediaActive).store(0);
  playout.join();
  UdpClose(peer);
  OpenSoundOutput(nullptr, false);
  SetVirtualAudioFiles(nullptr, nullptr);
  SelectAudioBackend("sdl");

  EXPECT_EQ(result, 0);
  EXPECT_EQ(s->mediaRunning, 0);
  EXPECT_EQ(s->rtpSocket, 0);
  EXPECT_EQ(engine.mediaSessions, 0);
  EXPECT_EQ(s->lostPackets, 1u);
  EXPECT_EQ(s->lastRecvSeq, 1059);
  EXPECT_EQ(s->playoutVolume, 0);
  EXPECT_NE(s->rtpWakeTime, 0u);

  WavData wav;
  ASSERT_EQ(ReadWav(path.c_str(), &wav), 0);
  // Find where the tone starts, then measure a second of it.
  int start = -1;
  // Slides a 10 ms window one sample at a time; 3000 is roughly half the tone's RMS of 5657.
  for (int i = 0; i + 80 < wav.count && start < 0; ++i)
    if (test::Rms(wav.samples + i, 80) > 3000) start = i;
  ASSERT_GE(start, 0);
  ASSERT_GT(wav.count, start + 8000 + 800);
  // Starts 50 ms into the tone and ends at 1050 ms. The tone starts with the second packet, so the
  // lost one falls near 29 * 40 = 1160 ms, outside the measured second.
  double level = test::Rms(wav.samples + start + 400, 8000);
  EXPECT_NEAR(level, 8000 / std::sqrt(2.0), 400);
  // Before the tone: the first packet's place, played as background hum.
  EXPECT_LT(test::Rms(wav.samples + std::max(0, start - 1200), 800), 400);
  FreeWav(&wav);
}

}  // namespace
}  // namespace zolu
