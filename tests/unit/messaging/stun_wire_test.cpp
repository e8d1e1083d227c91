/*
 * Feeds hand-built byte arrays to the STUN message builder and parsers and compares return codes,
 * fields and offsets, with no socket involved. Requests come from an Id pattern whose bytes count
 * upward, so a misplaced byte shows. Responses are either filled in by the test itself or wrapped
 * in a header by Response. Each test stands alone and shares no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "messaging/stun_wire.h"

namespace zolu {
namespace {

// The length goes into the low byte of the field only, so attributes must stay within 255 bytes.
// The 16 transaction bytes remain zero.
std::vector<uint8_t> Response(std::vector<uint8_t> attributes) {
  std::vector<uint8_t> d = {0x01, 0x01, 0, static_cast<uint8_t>(attributes.size())};
  d.resize(20, 0);
  d.insert(d.end(), attributes.begin(), attributes.end());
  return d;
}

StunTransactionId Id(uint8_t first) {
  StunTransactionId id;
  for (int i = 0; i < kStunTransactionBytes; ++i) id.bytes[i] = static_cast<uint8_t>(first + i);
  return id;
}

TEST(StunWire, BindingRequestWithoutChange) {
  uint8_t b[kStunRequestCapacity];
  ASSERT_EQ(BuildBindingRequest(b, sizeof b, Id(1), 0), 20);
  // Id(1) yields 1 to 12, split around a zero word: 1 to 4 fill word 0, and 5 to 12 fill words 2
  // and 3.
  const uint8_t expected[] = {0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(std::memcmp(b, expected, 20), 0);
}

// A guessable identifier lets any socket answer for the server.
TEST(StunWire, TransactionIdsAreUnpredictable) {
  StunTransactionId a, b;
  ASSERT_EQ(NewStunTransactionId(&a), 0);
  ASSERT_EQ(NewStunTransactionId(&b), 0);
  EXPECT_NE(std::memcmp(a.bytes, b.bytes, kStunTransactionBytes), 0);
}

TEST(StunWire, BindingRequestWithChangeIpAndPort) {
  uint8_t b[kStunRequestCapacity];
  ASSERT_EQ(BuildBindingRequest(b, sizeof b, Id(9), kStunChangeIp | kStunChangePort), 28);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 8);
  const uint8_t change[] = {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x06};
  EXPECT_EQ(std::memcmp(b + 20, change, 8), 0);
  // One byte short of the 28 needed, so the builder must refuse instead of writing a cut request.
  EXPECT_EQ(BuildBindingRequest(b, 27, Id(9), kStunChangeIp), -1);
}

TEST(StunWire, ResponseSizeAndHeader) {
  struct Case {
    int size;
    uint8_t type0, type1;
    int lengthField;  // -1: the datagram's own
    int result;
  } cases[] = {
      {27, 1, 1, -1, -1}, {28, 1, 1, -1, 0},  {99, 1, 1, -1, 0},    {100, 1, 1, -1, -1},
      {40, 1, 0x11, -1, -1}, {40, 0, 1, -1, -1}, {40, 1, 1, 19, -1}, {40, 1, 1, 0x0114, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d(static_cast<size_t>(c.size), 0);
    d[0] = c.type0;
    d[1] = c.type1;
    // With -1, size 28 gives 8. The explicit 0x0114 has low byte 20, which would fit size 40, so
    // that case fails only if the high byte is read too.
    int field = c.lengthField < 0 ? c.size - 20 : c.lengthField;
    d[2] = static_cast<uint8_t>(field >> 8);
    d[3] = static_cast<uint8_t>(field);
    EXPECT_EQ(CheckBindingResponse(d.data(), c.size), c.result) << "size " << c.size << " field " << field;
  }
}

TEST(StunWire, TransactionComparesWordsZeroTwoAndThree) {
  uint8_t request[kStunRequestCapacity];
  BuildBindingRequest(request, sizeof request, Id(5), 0);
  uint8_t response[28] = {};
  std::memcpy(response, request, 20);
  EXPECT_EQ(CheckTransaction(response, request), 0);
  response[9] = 0x55;  // word 1 is not part of the check
  EXPECT_EQ(CheckTransaction(response, request), 0);
  response[4] ^= 1;
  EXPECT_EQ(CheckTransaction(response, request), -1);
  // Flipping the same bit again restores word 0, so the next mismatch can come only from byte 19,
  // in word 3.
  response[4] ^= 1;
  response[19] ^= 0x80;
  EXPECT_EQ(CheckTransaction(response, request), -1);
}

TEST(StunWire, AddressAttributesAmongOthers) {
  std::vector<uint8_t> d = Response({
      0x80, 0x22, 0x00, 0x03, 'a', 'b', 'c',                    // unknown, odd length, no padding
      0x00, 0x01, 0x00, 0x08, 0, 1, 0x9c, 0x40, 203, 0, 113, 5,  // MAPPED 203.0.113.5:40000
      0x00, 0x01, 0x00, 0x0c, 0, 1, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8,  // length 12: not looked at
      0x00, 0x02, 0x00, 0x08, 0, 1, 0, 1, 9, 9, 9, 9,            // RESPONSE-ADDRESS: not looked at
      0x00, 0x05, 0x00, 0x08, 0, 2, 0, 1, 9, 9, 9, 9,            // family 2: not IPv4
      0x00, 0x05, 0x00, 0x08, 0, 1, 0x0d, 0x97, 127, 0, 0, 2,    // CHANGED 127.0.0.2:3479
      0x00, 0x04, 0x00, 0x08, 0, 1, 0x0d, 0x96, 127, 0, 0, 1,    // SOURCE, cut short below
  });
  // Leaves the last attribute 7 of its 8 value bytes.
  int length = static_cast<int>(d.size()) - 1;
  int offset = kStunHeader;
  StunAddress a;
  ASSERT_EQ(NextStunAddress(d.data(), length, &offset, &a), 1);
  EXPECT_EQ(a.type, kStunMappedAddress);
  EXPECT_EQ(a.port, 40000);
  const uint8_t mapped[] = {203, 0, 113, 5};
  EXPECT_EQ(std::memcmp(&a.ip, mapped, 4), 0);
  // The offset carries over from the first call; this one has to step past the length 12,
  // RESPONSE-ADDRESS and family 2 entries.
  ASSERT_EQ(NextStunAddress(d.data(), length, &offset, &a), 1);
  EXPECT_EQ(a.type, kStunChangedAddress);
  EXPECT_EQ(a.port, 3479);
  EXPECT_EQ(NextStunAddress(d.data(), length, &offset, &a), 0);
  // The cut attribute ends the walk at the end of the data.
  EXPECT_EQ(offset, length);
}

}  // namespace
}  // namespace zolu
