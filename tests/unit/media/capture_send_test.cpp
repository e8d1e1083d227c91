// The capture thread's chunks on the wire: speech, hangover, one comfort-noise
// packet, keep-alives, telephone events, and the send pass rules.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "media/capture_thread.h"
#include "media/rtp_send.h"
#include "storage/app_config.h"
#include "storage/codec_list.h"
#include "rtp_wire_support.h"

namespace zolu {
namespace {

using test::Drain;
using test::WirePacket;

// 400 Hz repeats every 20 samples, so every chunk of it has the same energy.
void Tone(int16_t* out, int count, double amplitude) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / 20.0)));
}

class CaptureSendTest : public test::WireTest {
 protected:
  void SetUp() override {
    WireTest::SetUp();
    savedVolume_ = appConfig.inputVolume;
    appConfig.inputVolume = 100;
    ClearDtmfEvent();
    InitCaptureState(&st_, 8000, 640);
  }
  void TearDown() override {
    appConfig.inputVolume = savedVolume_;
    ClearDtmfEvent();
    WireTest::TearDown();
  }

  // Feeds chunks of a 400 Hz tone; returns what the receiver got, with the
  // chunk number each packet was sent in.
  std::vector<std::pair<uint32_t, WirePacket>> Feed(int receiver, int chunks, double amplitude) {
    std::vector<std::pair<uint32_t, WirePacket>> got;
    for (int i = 0; i < chunks; ++i) {
      Tone(st_.raw, 320, amplitude);
      ProcessCaptureChunk(&st_, next_);
      next_ = (next_ + 1) % 8;
      for (WirePacket& p : Drain(receiver, 0)) got.emplace_back(st_.chunkNumber, p);
    }
    // Loopback delivery is immediate, but give a late datagram a moment.
    for (WirePacket& p : Drain(receiver, 20)) got.emplace_back(st_.chunkNumber, p);
    return got;
  }

  static int Count(const std::vector<std::pair<uint32_t, WirePacket>>& got, int payloadType) {
    int n = 0;
    for (auto& [chunk, p] : got) n += p.length >= 12 && p.payloadType == payloadType;
    return n;
  }

  CaptureState st_{};
  int next_ = 0;
  uint32_t savedVolume_ = 0;
};

constexpr double kQuiet = 100;
constexpr double kLoud = 8000;

TEST_F(CaptureSendTest, FirstPauseAfterFiftyChunksThenOneComfortNoisePacketThirtyAfterSpeech) {
  int rx = WireCall(0, kPayloadPcmu);

  // From the start: 50 chunks of hangover. The first chunk has no previous one
  // to send, chunks 2-49 send their predecessor, chunk 50 sends comfort noise.
  auto start = Feed(rx, 60, kQuiet);
  EXPECT_EQ(Count(start, kPayloadPcmu), 48);
  ASSERT_EQ(Count(start, 13), 1);
  EXPECT_EQ(start.back().first, 50u);
  EXPECT_EQ(start.back().second.payloadType, 13);

  // Speech: each chunk sends the one before it (the first takes the quiet
  // chunk before the speech along).
  auto speech = Feed(rx, 5, kLoud);
  ASSERT_EQ(speech.size(), 5u);
  EXPECT_TRUE(speech[0].second.marker);  // first audio after comfort noise
  EXPECT_EQ(speech[0].second.sequence, static_cast<uint16_t>(start.back().second.sequence + 1));
  for (size_t i = 1; i < speech.size(); ++i) {
    EXPECT_FALSE(speech[i].second.marker);
    EXPECT_EQ(speech[i].second.sequence, static_cast<uint16_t>(speech[i - 1].second.sequence + 1));
    EXPECT_EQ(speech[i].second.payload.size(), 320u);
  }

  // 30 chunks of hangover after speech: 29 audio packets, then exactly one
  // comfort-noise packet, then nothing.
  auto pause = Feed(rx, 60, kQuiet);
  EXPECT_EQ(Count(pause, kPayloadPcmu), 29);
  ASSERT_EQ(Count(pause, 13), 1);
  const auto& [chunk, cn] = pause.back();
  EXPECT_EQ(chunk, 65u + 30u);
  EXPECT_EQ(cn.payloadType, 13);
  EXPECT_TRUE(cn.marker);
  ASSERT_EQ(cn.payload.size(), 1u);
  EXPECT_EQ(cn.payload[0], 70);
  EXPECT_EQ(cn.length, 13);
}

TEST_F(CaptureSendTest, TimestampsFollowTheCaptureRingNotAPacketCounter) {
  int rx = WireCall(0, kPayloadPcmu);
  Feed(rx, 60, kQuiet);  // past the first pause
  // Chunks 60..: ring index k = chunk % 8; skip one chunk event (device late).
  std::vector<uint32_t> stamps;
  // The same index twice in a row: the device went once round the ring unread.
  int order[] = {4, 5, 7, 0, 1, 1};
  for (int k : order) {
    Tone(st_.raw, 320, kLoud);
    ProcessCaptureChunk(&st_, k);
    for (WirePacket& p : Drain(rx, 5)) stamps.push_back(p.timestamp);
  }
  ASSERT_EQ(stamps.size(), 6u);
  // 60 chunks = 7 wraps and 4 chunks; a packet carries the timestamp of the
  // chunk in which it is sent.
  EXPECT_EQ(stamps[0], 320u * (4 + 8 * 7));
  EXPECT_EQ(stamps[2], 320u * (7 + 8 * 7));
  EXPECT_EQ(stamps[3], 320u * (0 + 8 * 8));
  EXPECT_EQ(stamps[4], 320u * (1 + 8 * 8));
  EXPECT_EQ(stamps[5], 320u * (1 + 8 * 9));
}

TEST_F(CaptureSendTest, SteadyToneBecomesTheMinimumAndAVolumeChangeResetsIt) {
  int rx = WireCall(0, kPayloadPcmu);
  Feed(rx, 60, kLoud);  // loud, but steady: it is the minimum, so silence
  EXPECT_TRUE(Drain(rx, 5).empty());
  EXPECT_TRUE(Feed(rx, 20, kLoud).empty());

  // A quiet minimum at one volume, then a louder tone at another volume: the
  // minimum is taken afresh at the new volume, so the tone is not speech.
  InitCaptureState(&st_, 8000, 640);
  Feed(rx, 60, kQuiet);
  appConfig.inputVolume = 150;
  EXPECT_TRUE(Feed(rx, 10, kQuiet * 4).empty());
  // At an unchanged volume the same step up is speech.
  appConfig.inputVolume = 100;
  InitCaptureState(&st_, 8000, 640);
  Feed(rx, 60, kQuiet);
  EXPECT_EQ(Count(Feed(rx, 10, kQuiet * 4), kPayloadPcmu), 10);
}

struct KeepAliveCase {
  uint32_t netFlags;
  std::vector<uint32_t> chunks;  // chunk numbers of the empty datagrams
};

class KeepAliveTest : public CaptureSendTest, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(KeepAliveTest, EmptyDatagramEvery750ChunksOfQuietAndNoiseEvery125) {
  engine.netFlags = GetParam().netFlags;
  int rx = WireCall(0, kPayloadGsm);
  Feed(rx, 49, kQuiet);  // the first hangover's audio
  auto got = Feed(rx, 1 + 750 * 2 + 10, kQuiet);
  std::vector<uint32_t> empty, noise, expectedNoise;
  for (auto& [chunk, p] : got) {
    if (p.length == 0) empty.push_back(chunk);
    if (p.length >= 12) {
      noise.push_back(chunk);
      EXPECT_EQ(p.payloadType, 13);
    }
  }
  EXPECT_EQ(empty, GetParam().chunks);
  // The first noise packet where the hangover ends, then one every 5 s.
  for (uint32_t chunk = 50; chunk <= 1560; chunk += 125) expectedNoise.push_back(chunk);
  EXPECT_EQ(noise, expectedNoise);
}

INSTANTIATE_TEST_SUITE_P(NetFlags, KeepAliveTest,
                         ::testing::Values(KeepAliveCase{kNetReceiveStarted, {800, 1550}}, KeepAliveCase{0, {}}));

TEST_F(CaptureSendTest, KeyPressGivesEightEventPacketsWithTheTimestampWhereItBegan) {
  int rx = WireCall(0, kPayloadPcma);
  Feed(rx, 70, kLoud / 2);
  Feed(rx, 3, kLoud);
  uint32_t lastAudioStamp = st_.timestamp;
  uint16_t lastSequence = static_cast<uint16_t>(sessions[0].rtpHeader & 0xFFFF);

  SendDtmf(5);
  auto events = Feed(rx, 8, kLoud);
  ASSERT_EQ(events.size(), 8u);
  for (size_t n = 0; n < events.size(); ++n) {
    const WirePacket& p = events[n].second;
    SCOPED_TRACE(n);
    EXPECT_EQ(p.payloadType, 101);
    EXPECT_EQ(p.marker, n == 0);
    EXPECT_EQ(p.timestamp, lastAudioStamp + 320);  // the chunk after the last audio one
    EXPECT_EQ(p.sequence, static_cast<uint16_t>(lastSequence + 1 + n));
    ASSERT_EQ(p.payload.size(), 4u);
    EXPECT_EQ(p.payload[0], 5);
    EXPECT_EQ(p.payload[1], n == 7 ? 0x8A : 0x0A);
    EXPECT_EQ(p.payload[2] << 8 | p.payload[3], static_cast<int>(320 * n));
  }
  EXPECT_EQ(CurrentDtmfEvent(), -1);

  // Audio resumes with the marker; the captured chunks of the event were dropped.
  auto after = Feed(rx, 1, kLoud);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].second.payloadType, kPayloadPcma);
  EXPECT_TRUE(after[0].second.marker);
  EXPECT_GT(after[0].second.timestamp, lastAudioStamp);
}

// Keys pressed faster than their events go out wait their turn: the event
// being sent keeps its code, and each waiting key follows as its own event.
TEST_F(CaptureSendTest, AKeyPressedDuringAnEventFollowsItAsItsOwnEvent) {
  int rx = WireCall(0, kPayloadPcmu);
  Feed(rx, 60, kQuiet);
  SendDtmf(1);
  auto first = Feed(rx, 3, kQuiet);
  SendDtmf(11);
  SendDtmf(0);
  auto rest = Feed(rx, 21, kQuiet);
  first.insert(first.end(), rest.begin(), rest.end());
  ASSERT_EQ(Count(first, 101), 24);
  for (size_t n = 0; n < 24; ++n) {
    SCOPED_TRACE(n);
    const WirePacket& p = first[n].second;
    EXPECT_EQ(p.payload[0], n < 8 ? 1 : n < 16 ? 11 : 0);
    EXPECT_EQ(p.marker, n % 8 == 0);
    EXPECT_EQ(p.payload[1], n % 8 == 7 ? 0x8A : 0x0A);
    EXPECT_EQ(p.timestamp, first[n - n % 8].second.timestamp);
  }
  EXPECT_EQ(first[8].second.timestamp, first[0].second.timestamp + 8 * 320);
  EXPECT_EQ(first[16].second.timestamp, first[8].second.timestamp + 8 * 320);
  EXPECT_EQ(CurrentDtmfEvent(), -1);
}

// "dtmf 159#": receivers tell events apart by timestamp, so each key is an
// event of its own, marked, starting after the one before it.
TEST_F(CaptureSendTest, EachKeyIsANewEventWithItsOwnTimestampAndMarker) {
  int rx = WireCall(0, kPayloadPcmu);
  Feed(rx, 60, kQuiet);
  std::vector<WirePacket> events;
  for (int key : {1, 5, 9, 11}) {
    SendDtmf(key);
    for (auto& [chunk, p] : Feed(rx, 8, kQuiet)) events.push_back(p);
    EXPECT_EQ(CurrentDtmfEvent(), -1);
  }
  ASSERT_EQ(events.size(), 32u);
  for (size_t n = 0; n < events.size(); ++n) {
    SCOPED_TRACE(n);
    const WirePacket& first = events[n - n % 8];
    EXPECT_EQ(events[n].payload[0], events[n - n % 8].payload[0]);
    EXPECT_EQ(events[n].timestamp, first.timestamp);
    EXPECT_EQ(events[n].marker, n % 8 == 0);
    if (n >= 8 && n % 8 == 0) {
      // One after the other: this event begins where the last one's 8 chunks ended.
      EXPECT_EQ(events[n].timestamp, events[n - 8].timestamp + 8 * 320);
    }
  }
}

// What a negotiated call sends, set the way SelectSendPayload sets it.
void Negotiate(CallSession& s, int codec, int wire, int event, int cn, uint32_t ptime = 40) {
  s.payloads.valid = 1;
  s.payloads.send = codec;
  s.payloads.sendWire = wire;
  s.payloads.event = event;
  s.payloads.comfortNoise = cn;
  s.payloads.ptime = ptime;
  s.rtpHeader = (s.rtpHeader & ~0x007F0000u) | static_cast<uint32_t>(wire) << 16;
}

TEST_F(CaptureSendTest, EventsGoOutWithThePeersNumberOrNotAtAll) {
  int rx96 = WireCall(0, kPayloadPcmu);
  Negotiate(sessions[0], kPayloadPcmu, 0, 96, -1);
  int rxNone = WireCall(1, kPayloadPcmu);
  Negotiate(sessions[1], kPayloadPcmu, 0, -1, -1);
  Feed(rx96, 60, kQuiet);
  Drain(rxNone);
  SendDtmf(7);
  auto with96 = Feed(rx96, 8, kQuiet);
  ASSERT_EQ(with96.size(), 8u);
  for (auto& [chunk, p] : with96) EXPECT_EQ(p.payloadType, 96);
  EXPECT_TRUE(Drain(rxNone, 5).empty());
}

// Comfort noise only where it was negotiated; elsewhere silence in the
// call's own codec, at the same times, so the peer still hears from us.
TEST_F(CaptureSendTest, SilenceWithoutNegotiatedComfortNoiseIsCodedInTheCallsCodec) {
  const struct {
    int codec, wire, cn;
    int payloadType;  // of each quiet packet
    size_t bytes;
  } cases[] = {
      {kPayloadPcmu, 0, 13, 13, 1},
      {kPayloadPcmu, 0, -1, 0, 320},
      {kPayloadGsm, 3, -1, 3, 66},
      {kPayloadG729, 110, -1, 110, 72},
  };
  for (const auto& c : cases) {
    InitCaptureState(&st_, 8000, 640);
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    engine.mediaSessions = 0;
    int rx = WireCall(0, c.codec);
    Negotiate(sessions[0], c.codec, c.wire, 101, c.cn);
    auto got = Feed(rx, 49, kQuiet);  // the first hangover's audio
    auto quiet = Feed(rx, 260, kQuiet);
    std::vector<uint32_t> chunks;
    for (auto& [chunk, p] : quiet) {
      if (p.length == 0) continue;
      chunks.push_back(chunk);
      EXPECT_EQ(p.payloadType, c.payloadType) << c.codec;
      EXPECT_EQ(p.payload.size(), c.bytes) << c.codec;
      if (c.codec == kPayloadPcmu && c.cn < 0) {
        EXPECT_EQ(p.payload, std::vector<uint8_t>(320, 0xFF));
      }
    }
    EXPECT_EQ(chunks, (std::vector<uint32_t>{50, 175, 300})) << c.codec;
    EXPECT_EQ(Count(got, 13), 0);
  }
}

// a=ptime:20: each chunk leaves as two packets of half its bytes, numbers and
// timestamps moving on per packet.
TEST_F(CaptureSendTest, TwentyMillisecondPacketsWhenThePeerAsksForThem) {
  for (int codec : {kPayloadPcmu, kPayloadGsm, kPayloadG729, kPayloadG729Plain}) {
    InitCaptureState(&st_, 8000, 640);
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
    engine.mediaSessions = 0;
    int rx = WireCall(0, codec);
    Negotiate(sessions[0], codec, codec, 101, 13, 20);
    Feed(rx, 60, kQuiet);
    auto speech = Feed(rx, 4, kLoud);
    ASSERT_EQ(speech.size(), 8u) << codec;
    size_t half = codec == kPayloadPcmu ? 160 : codec == kPayloadGsm ? 33 : codec == kPayloadG729 ? 36 : 20;
    for (size_t i = 0; i < speech.size(); ++i) {
      const WirePacket& p = speech[i].second;
      EXPECT_EQ(p.payloadType, codec);
      EXPECT_EQ(p.payload.size(), half) << codec;
      if (i == 0) continue;
      const WirePacket& before = speech[i - 1].second;
      EXPECT_EQ(p.sequence, static_cast<uint16_t>(before.sequence + 1));
      EXPECT_EQ(p.timestamp, before.timestamp + 160) << codec << " " << i;
      EXPECT_FALSE(p.marker);
    }
  }
}

// Held (the peer's a=sendonly or a=inactive): no RTP at all, only the NAT's
// keep-alive; sending resumes where the stream left off.
TEST_F(CaptureSendTest, AHeldCallSendsNoRtp) {
  int rx = WireCall(0, kPayloadPcmu);
  Negotiate(sessions[0], kPayloadPcmu, 0, 101, 13);
  Feed(rx, 3, kLoud);
  sessions[0].payloads.held = 1;
  auto held = Feed(rx, 10, kLoud);
  SendDtmf(3);
  auto heldEvent = Feed(rx, 8, kQuiet);
  auto heldQuiet = Feed(rx, 800, kQuiet);
  held.insert(held.end(), heldEvent.begin(), heldEvent.end());
  held.insert(held.end(), heldQuiet.begin(), heldQuiet.end());
  for (auto& [chunk, p] : held) EXPECT_EQ(p.length, 0) << chunk;
  EXPECT_FALSE(held.empty());  // the keep-alive still went out
  sessions[0].payloads.held = 0;
  auto resumed = Feed(rx, 3, kLoud);
  ASSERT_EQ(resumed.size(), 3u);
  EXPECT_EQ(resumed[0].second.payloadType, 0);
}

TEST(DtmfKeys, DigitsStarAndHash) {
  EXPECT_EQ(DtmfEventForKey('0'), 0);
  EXPECT_EQ(DtmfEventForKey('9'), 9);
  EXPECT_EQ(DtmfEventForKey('*'), 10);
  EXPECT_EQ(DtmfEventForKey('#'), 11);
  EXPECT_EQ(DtmfEventForKey('A'), -1);
  EXPECT_EQ(DtmfEventForKey(' '), -1);
}

TEST_F(CaptureSendTest, TwoGsmCallsGetIdenticalBytesAndEachItsOwnHeader) {
  int rx0 = WireCall(0, kPayloadGsm, 100, 0xAAAA0000u);
  int rx1 = WireCall(3, kPayloadGsm, 60000, 0xBBBB0000u);
  Feed(rx0, 60, kQuiet);
  Drain(rx1);
  std::vector<WirePacket> a, b;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 320; ++j) st_.raw[j] = static_cast<int16_t>(6000 * std::sin(j * 0.3 + i) + 2000 * std::sin(j * 0.05));
    ProcessCaptureChunk(&st_, next_);
    next_ = (next_ + 1) % 8;
    for (auto& p : Drain(rx0, 10)) a.push_back(p);
    for (auto& p : Drain(rx1, 10)) b.push_back(p);
  }
  ASSERT_EQ(a.size(), 6u);
  ASSERT_EQ(b.size(), 6u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].payload.size(), 66u);
    EXPECT_EQ(a[i].payload, b[i].payload);
    EXPECT_EQ(a[i].timestamp, b[i].timestamp);
    EXPECT_EQ(a[i].ssrc, 0xAAAA0000u);
    EXPECT_EQ(b[i].ssrc, 0xBBBB0000u);
  }
  // The two frames of a chunk differ from the next chunk's: the encoder moved on once per pass.
  EXPECT_NE(a[1].payload, a[2].payload);
}

TEST_F(CaptureSendTest, SlotsThatMayNotSendAreSkipped) {
  int rx[5];
  for (int i = 0; i < 5; ++i) rx[i] = WireCall(i, kPayloadPcmu);
  sessions[0].flags |= kSessionNoMediaToSend;
  sessions[1].peerMediaPort = 0;
  sessions[2].peerMediaIp = 0;
  sessions[3].kind = kSessionFileTransfer;
  // Slot 4 sends (the first chunk has no predecessor to send).
  EXPECT_EQ(Feed(rx[4], 3, kQuiet).size(), 2u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Drain(rx[i], 5).empty()) << i;
}

TEST_F(CaptureSendTest, AFailedSendOnAClosedSocketStopsTheCallsMedia) {
  int rx = WireCall(0, kPayloadPcmu);
  sessions[0].rtpSocket = 0;  // call control closed it
  Feed(rx, 3, kQuiet);
  EXPECT_EQ(sessions[0].mediaActive, 0);
  EXPECT_TRUE(Drain(rx, 5).empty());
}

TEST_F(CaptureSendTest, RtpOnSipPortSendsFromTheSipSocket) {
  int rx = WireCall(0, kPayloadPcmu);
  int sip = Socket();
  engine.sipSocket = sip;
  sessions[0].rtpOnSipPort = 1;
  for (int k = 0; k < 2; ++k) {
    Tone(st_.raw, 320, kQuiet);
    ProcessCaptureChunk(&st_, k);
  }
  uint8_t buffer[400];
  uint16_t port = 0;
  ASSERT_GT(UdpReceiveFrom(rx, buffer, sizeof buffer, nullptr, &port, 100), 12);
  EXPECT_EQ(port, UdpLocalPort(sip));
}

// The header rules on their own.
struct HeaderCase {
  uint32_t header;     // rtpHeader before
  int lastSent;        // lastSentPayload before
  int payload;         // this packet's payload type
  uint8_t byte0, byte1;
  uint16_t sequence;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, SequenceMarkerPayloadAndByteOrder) {
  const HeaderCase& c = GetParam();
  CallSession s{};
  s.rtpHeader = c.header;
  s.lastSentPayload = c.lastSent;
  s.ssrc = 0x01020304u;
  EXPECT_EQ(ComposeRtpHeader(&s, c.payload, 0xA0B0C0D0u), 12);
  const uint8_t expect[12] = {c.byte0, c.byte1, static_cast<uint8_t>(c.sequence >> 8), static_cast<uint8_t>(c.sequence),
                              0xA0, 0xB0, 0xC0, 0xD0, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(s.rtpPacket, expect, 12), 0);
  EXPECT_EQ(s.rtpTimestamp, 0xA0B0C0D0u);
  EXPECT_EQ(s.lastSentPayload, c.payload);
  // The call's own payload stays in the header word; the sequence moved on.
  EXPECT_EQ(s.rtpHeader & 0x007F0000u, c.header & 0x007F0000u);
  EXPECT_EQ(s.rtpHeader & 0xFFFFu, c.sequence);
  EXPECT_EQ(s.rtpHeader & 0x00800000u, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HeaderTest,
    ::testing::Values(
        // Same payload as last time: no marker.
        HeaderCase{0x80030010u, 3, 3, 0x80, 0x03, 0x0011},
        // A new payload type carries the marker; the number wraps.
        HeaderCase{0x8003FFFFu, 13, 3, 0x80, 0x83, 0x0000},
        // Comfort noise and events from a GSM call: marker, the call keeps GSM.
        HeaderCase{0x80030100u, 3, 13, 0x80, 0x8D, 0x0101},
        HeaderCase{0x80030100u, 101, 101, 0x80, 0x65, 0x0101},
        // Padding and extension bits are never sent.
        HeaderCase{0xB0000005u, 0, 0, 0x80, 0x00, 0x0006},
        // A fresh slot (lastSentPayload 0) sends its first PCMU packet without a marker.
        HeaderCase{0x80000000u, 0, 0, 0x80, 0x00, 0x0001}));

}  // namespace
}  // namespace zolu
