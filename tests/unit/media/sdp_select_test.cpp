// The send payload: the first of our codecs the peer lists, never CN or events.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/phone_engine.h"
#include "media/sdp.h"

namespace zolu {
namespace {

// One payload as the peer would offer it. A null name stands for a number with no rtpmap line,
// which leaves the entry's name and clock rate zero.
struct PeerEntry {
  int payload;
  const char* name = nullptr;  // from an rtpmap line at 8000 Hz
};

// The local list is in our order of preference. A negative expected value means that nothing can
// be sent and the session must stay as it was; a wire of -1 means the number sent equals the
// expected one.
struct SelectCase {
  std::vector<int> local;
  std::vector<PeerEntry> peer;
  int expected;
  int wire = -1;  // the number it is sent with, when not its own
};

// Walks our list in order and expects the first codec the peer also has. With 18 ahead of 0 on our
// side and the peer offering 0 and G729 as 98, the choice is 18, sent as 98. Names match without
// regard to case: "rodaz-ovo" at 97 is our 120.
TEST(SdpSelectTest, Table) {
  const SelectCase cases[] = {
      {{3, 120, 0, 8, 13, 101}, {{0}, {8}, {101, "telephone-event"}}, 0},
      {{3, 120, 0, 8, 13, 101}, {{101, "telephone-event"}, {8}, {0}, {3}}, 3},  // the peer's order plays no part
      {{3, 120, 0, 8, 13, 101}, {{120, "RODAZ-OVO"}}, 120},
      // Dynamic numbers mean what their rtpmap says, nothing without one.
      {{3, 120, 0, 8, 13, 101}, {{120}}, -1},
      {{3, 120, 0, 8, 13, 101}, {{120, "opus"}, {8}}, 8},
      {{3, 120, 0, 8, 13, 101}, {{97, "rodaz-ovo"}, {8}}, 120, 97},
      {{3, 120, 18, 0, 8, 13, 101}, {{0}, {18}}, 18},
      {{3, 120, 18, 0, 8, 13, 101}, {{0}, {98, "G729"}}, 18, 98},
      {{3, 120, 8, 0, 13, 101}, {{0}, {8}}, 8},
      {{3, 120, 0, 8, 13, 101}, {{13}, {101, "telephone-event"}}, -1},
      {{3, 120, 0, 8, 13, 101}, {{19}, {101, "telephone-event"}}, -1},
      {{3, 120, 0, 8, 13, 101}, {{18}, {4}}, -1},
      {{3, 120, 0, 8, 13, 101}, {}, -1},
      {{}, {{0}, {8}}, -1},
  };
  // SelectSendPayload is not handed our codec list; it comes from the global engine, which is
  // copied here and put back at the end. The loop uses EXPECT, so a failing row still reaches the
  // restore.
  PhoneEngine saved = engine;
  auto session = std::make_unique<CallSession>();
  auto peer = std::make_unique<SdpInfo>();
  for (const SelectCase& c : cases) {
    std::memset(&engine.codecList, 0, sizeof engine.codecList);
    for (int p : c.local) CodecListAppend(engine.codecList, p);
    std::memset(peer.get(), 0, sizeof *peer);
    for (const PeerEntry& p : c.peer) {
      SdpCodecEntry& e = peer->codecs[peer->codecCount++];
      e.payload = p.payload;
      if (p.name) {
        // The slice points straight at the literal, which outlives the loop, so no text area is
        // needed.
        e.encodingName = SdpSlice{static_cast<int>(std::strlen(p.name)), p.name};
        e.clockRate = 8000;
      }
    }
    std::memset(session.get(), 0, sizeof *session);
    session->rtpHeader = 0x80FF1234u;  // marker set, payload 127, sequence 0x1234
    // A number no codec has, so that an untouched field can be told from one that was written.
    session->sendPayload = -7;
    int chosen = SelectSendPayload(session.get(), peer.get());
    if (c.expected < 0) {
      EXPECT_LT(chosen, 0);
      EXPECT_EQ(session->rtpHeader, 0x80FF1234u);
      EXPECT_EQ(session->sendPayload, -7);
    } else {
      EXPECT_EQ(chosen, c.expected);
      EXPECT_EQ(session->sendPayload, c.expected);
      int wire = c.wire >= 0 ? c.wire : c.expected;
      // The marker bit and the sequence number must survive while the seven payload bits are
      // replaced: wire 97 is 0x61, giving 0x80E11234. Starting from 127, with each of those bits
      // set, exposes code that adds the new number without clearing the old one.
      EXPECT_EQ(session->rtpHeader, 0x80801234u | (static_cast<uint32_t>(wire) << 16));
      EXPECT_EQ(session->payloads.sendWire, wire);
    }
  }
  engine = saved;
}

// What else the call takes from the peer's audio line: its telephone-event
// number, whether comfort noise was agreed, its packet time, and which
// received numbers are ours to decode.
TEST(SdpSelectTest, PayloadMap) {
  PhoneEngine saved = engine;
  std::memset(&engine.codecList, 0, sizeof engine.codecList);
  for (int p : {3, 120, 18, 0, 8, 13, 101}) CodecListAppend(engine.codecList, p);
  const struct {
    const char* body;
    // send is our number for the codec and wire the peer's number for it. For event and cn, -1
    // means the peer's audio line did not offer it.
    int send, wire, event, cn;
    uint32_t ptime;
    // In the first row 101 is opus, so it is refused on receipt and events arrive as 96. Once 13
    // is agreed, 19 also maps to 13. The packet times expected are 40 when none is given, 40 for
    // 60, and 20 for 10.
    std::vector<std::pair<int, int>> receive;  // number -> ours; -1 refused
  } cases[] = {
      {"m=audio 5000 RTP/AVP 101 0 96\r\na=rtpmap:101 opus/48000/2\r\na=rtpmap:96 telephone-event/8000\r\n", 0, 0, 96,
       -1, 40, {{0, 0}, {96, 101}, {101, -1}, {13, -1}, {19, -1}, {3, -1}, {120, -1}}},
      {"m=audio 5000 RTP/AVP 8 13 101\r\na=rtpmap:101 telephone-event/8000\r\na=ptime:20\r\n", 8, 8, 101, 13, 20,
       {{8, 8}, {13, 13}, {19, 13}, {101, 101}, {0, -1}}},
      {"m=video 5002 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\nm=audio 5000 RTP/AVP 3 96\r\n"
       "a=rtpmap:96 telephone-event/8000\r\na=ptime:60\r\n",
       3, 3, 96, -1, 40, {{3, 3}, {96, 101}}},
      {"m=audio 5000 RTP/AVP 112 0\r\na=rtpmap:112 RODAZ-OVO/8000/1\r\na=ptime:10\r\n", 120, 112, -1, -1, 20,
       {{112, 120}, {120, -1}, {0, 0}}},
  };
  auto session = std::make_unique<CallSession>();
  auto peer = std::make_unique<SdpInfo>();
  // Declared outside the loop because the names in peer point into it and SelectSendPayload still
  // reads them after the parse.
  char text[kSdpTextArea];
  for (const auto& c : cases) {
    std::string body = std::string("v=0\r\nc=IN IP4 10.0.0.1\r\n") + c.body;
    std::memset(peer.get(), 0, sizeof *peer);
    ASSERT_GE(StoreSdpText(text, sizeof text, body.data(), static_cast<int>(body.size())), 0);
    ASSERT_EQ(ParseSdp(peer.get(), text), 0);
    std::memset(session.get(), 0, sizeof *session);
    EXPECT_EQ(SelectSendPayload(session.get(), peer.get()), c.send) << c.body;
    const RtpPayloadMap& m = session->payloads;
    EXPECT_EQ(m.valid, 1);
    EXPECT_EQ(m.send, c.send) << c.body;
    EXPECT_EQ(m.sendWire, c.wire) << c.body;
    EXPECT_EQ(m.event, c.event) << c.body;
    EXPECT_EQ(m.comfortNoise, c.cn) << c.body;
    EXPECT_EQ(m.ptime, c.ptime) << c.body;
    // The index is the number received from the peer and the value is our number for it, so 112
    // leads to 120 in the last row while 120 itself is refused.
    for (const auto& r : c.receive) EXPECT_EQ(m.receive[r.first], r.second) << c.body << " payload " << r.first;
  }
  engine = saved;
}

// The peer that only sends, or neither sends nor receives, has put us on hold.
TEST(SdpSelectTest, HeldByThePeersDirection) {
  const struct {
    int direction;
    int held;
  } cases[] = {{kSdpSendRecv, 0}, {kSdpRecvOnly, 0}, {kSdpSendOnly, 1}, {kSdpInactive, 1}};
  PhoneEngine saved = engine;
  std::memset(&engine.codecList, 0, sizeof engine.codecList);
  CodecListAppend(engine.codecList, 0);
  auto session = std::make_unique<CallSession>();
  auto peer = std::make_unique<SdpInfo>();
  for (const auto& c : cases) {
    std::memset(peer.get(), 0, sizeof *peer);
    // Payload 0 is understood without an rtpmap line. Some common codec is needed, since a failed
    // selection leaves no map to check.
    peer->codecs[peer->codecCount++].payload = 0;
    peer->direction = c.direction;
    std::memset(session.get(), 0, sizeof *session);
    // The 0 expected here is the chosen payload number, not a success code.
    ASSERT_EQ(SelectSendPayload(session.get(), peer.get()), 0);
    EXPECT_EQ(session->payloads.held, c.held) << c.direction;
  }
  engine = saved;
}

}  // namespace
}  // namespace zolu
