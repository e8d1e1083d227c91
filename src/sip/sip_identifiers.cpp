// Local tags and Call-IDs.
#include <cstdint>
#include <cstdlib>

#include "engine/phone_engine.h"
#include "platform/clock.h"
#include "sip/composer.h"

namespace zolu {

namespace {

constexpr char kIdAlphabet[] = "0123456789qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNMab";
// Six bits select one of 64 characters. Digits and letters make only 62, so a and b appear twice
// to fill the table.
static_assert(sizeof kIdAlphabet - 1 == 64);
constexpr uint32_t kIdMultiplier = 900900899u;

// The slot's own identity: its place in memory.
uint32_t SlotIdentity(const CallSession* s) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s));
}

// Takes the lowest six bits first and adds no NUL: x = 75 with count 2 gives index 11, then 1,
// hence "w1".
int PutIdCharacters(uint32_t x, int count, char* out) {
  for (int i = 0; i < count; ++i) {
    out[i] = kIdAlphabet[x & 63];
    x >>= 6;
  }
  return count;
}

}  // namespace

void NewLocalTag(CallSession* s) {
  if (!s) return;
  uint32_t x = engine.cseq * kIdMultiplier + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s->chatContext)) +
               SlotIdentity(s);
  char tag[4];
  PutIdCharacters(x, 4, tag);
  PoolAppend(s->pool, s->localTag, tag, 4);
}

void NewCallId(CallSession* s) {
  if (!s) return;
  engine.idSeed += kIdMultiplier;
  // rand_r changes the copy, so engine.idSeed itself advances only by the fixed step above.
  unsigned int seed = engine.idSeed;
  uint32_t r = static_cast<uint32_t>(rand_r(&seed));
  uint32_t a = ((r + engine.idSeed + SlotIdentity(s)) & ~1u) - 1;
  uint32_t b = (((TickMs() + engine.localIp) ^ engine.idSeed) & ~1u) - 1;
  char id[10];
  PutIdCharacters(a, 5, id);
  PutIdCharacters(b, 5, id + 5);
  Slice slice{};
  // On failure the session keeps its former Call-ID; on success the text lives in the session's
  // pool.
  if (PoolAppend(s->pool, slice, id, 10) < 0) return;
  s->dialog.callId.text = slice.text;
  s->dialog.callId.length = slice.length;
}

}  // namespace zolu
