// Local tags and Call-IDs.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/phone_engine.h"
#include "sip/composer.h"

namespace zolu {
namespace {

// The 62 letters and digits plus the repeated "ab" make exactly 64 entries, so any value masked
// with 63 is a valid index. The order matters, because the tags are compared character by
// character.
constexpr char kAlphabet[] = "0123456789qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNMab";

// The four characters for the low 6-bit groups of x, lowest first. (The
// alphabet holds "a" and "b" twice, so a tag cannot be decoded back.)
std::string TagOf(uint32_t x) {
  std::string tag;
  // Four groups use the low 24 bits of x. For x = 65 the groups are 1, 1, 0, 0 and the tag is
  // "1100".
  for (int i = 0; i < 4; ++i) tag += kAlphabet[(x >> (6 * i)) & 63];
  return tag;
}

// Both globals outlive a test, so they are zeroed before each one; otherwise counters, seeds and
// pool offsets would carry over.
class IdentifierTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&engine), 0, sizeof engine);
    std::memset(static_cast<void*>(sessions), 0, sizeof sessions);
  }
};

TEST_F(IdentifierTest, LocalTagMixesCounterContextAndSlot) {
  struct Case {
    uint32_t cseq;
    uintptr_t context;
    int slot;
  } cases[] = {{0, 0, 0}, {41, 0, 0}, {41, 0x5000, 3}, {0xFFFFFFFF, 0x123, 19}};
  std::set<std::string> seen;
  for (const Case& k : cases) {
    CallSession& s = sessions[k.slot];
    // An integer cast to a pointer with no record behind it; its numeric value is what enters the
    // sum below.
    s.chatContext = reinterpret_cast<ConversationRecord*>(k.context);
    engine.cseq = k.cseq;
    NewLocalTag(&s);
    ASSERT_EQ(s.localTag.length, 4);
    // Unsigned arithmetic wraps modulo 2^32, so a counter of 0xFFFFFFFF contributes minus
    // 900900899. The slot's address is taken at run time, which is why no literal tag can be
    // expected.
    uint32_t x = k.cseq * 900900899u + static_cast<uint32_t>(k.context) +
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&s));
    EXPECT_EQ(std::string(s.localTag.text, 4), TagOf(x));
    seen.insert(std::string(s.localTag.text, 4));
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(IdentifierTest, CallIdsAreTenAlphabetCharactersAndDiffer) {
  std::set<std::string> ids;
  for (int i = 0; i < 40; ++i) {
    CallSession& s = sessions[i % kSessionSlots];
    // Slots are reused once i passes kSessionSlots, so each is emptied first, its pool included.
    // The seed lives in the engine and keeps moving, which keeps the IDs different.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    uint32_t seed = engine.idSeed;
    NewCallId(&s);
    EXPECT_EQ(engine.idSeed, seed + 900900899u);
    ASSERT_EQ(s.dialog.callId.length, 10);
    std::string id(s.dialog.callId.text, 10);
    EXPECT_EQ(id.find_first_not_of(kAlphabet), std::string::npos) << id;
    EXPECT_EQ(id.find('@'), std::string::npos);
    // The token points into the session's own pool, so clearing the slot would destroy the ID; the
    // set therefore keeps a copy.
    EXPECT_GE(s.dialog.callId.text, s.pool.data);
    EXPECT_LT(s.dialog.callId.text, s.pool.data + kPoolUsable);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 40u);
}

}  // namespace
}  // namespace zolu
