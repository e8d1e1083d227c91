// The send payload: the first of our codecs the peer lists, never CN or events.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/phone_engine.h"
#include "media/sdp.h"

namespace zolu {
namespace {

struct SelectCase {
  std::vector<int> local;
  std::vector<int> peer;
  int expected;
};

TEST(SdpSelectTest, Table) {
  const SelectCase cases[] = {
      {{3, 120, 0, 8, 13, 101}, {0, 8, 101}, 0},
      {{3, 120, 0, 8, 13, 101}, {101, 8, 0, 3}, 3},  // the peer's order plays no part
      {{3, 120, 0, 8, 13, 101}, {120}, 120},
      {{3, 120, 8, 0, 13, 101}, {0, 8}, 8},
      {{3, 120, 0, 8, 13, 101}, {13, 101}, -1},
      {{3, 120, 0, 8, 13, 101}, {19, 101}, -1},
      {{3, 120, 0, 8, 13, 101}, {18, 4}, -1},
      {{3, 120, 0, 8, 13, 101}, {}, -1},
      {{}, {0, 8}, -1},
  };
  PhoneEngine saved = engine;
  auto session = std::make_unique<CallSession>();
  auto peer = std::make_unique<SdpInfo>();
  for (const SelectCase& c : cases) {
    std::memset(&engine.codecList, 0, sizeof engine.codecList);
    for (int p : c.local) CodecListAppend(engine.codecList, p);
    std::memset(peer.get(), 0, sizeof *peer);
    for (int p : c.peer) peer->codecs[peer->codecCount++].payload = p;
    std::memset(session.get(), 0, sizeof *session);
    session->rtpHeader = 0x80FF1234u;  // marker set, payload 127, sequence 0x1234
    session->sendPayload = -7;
    int chosen = SelectSendPayload(session.get(), peer.get());
    if (c.expected < 0) {
      EXPECT_LT(chosen, 0);
      EXPECT_EQ(session->rtpHeader, 0x80FF1234u);
      EXPECT_EQ(session->sendPayload, -7);
    } else {
      EXPECT_EQ(chosen, c.expected);
      EXPECT_EQ(session->sendPayload, c.expected);
      EXPECT_EQ(session->rtpHeader, 0x80801234u | (static_cast<uint32_t>(c.expected) << 16));
    }
  }
  engine = saved;
}

}  // namespace
}  // namespace zolu
