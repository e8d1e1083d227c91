/*
 * Writes and reads STUN datagrams byte by byte, with numbers in network order. An identifier is
 * drawn first and built into the request. CheckBindingResponse must pass before CheckTransaction
 * runs, since that one reads up to byte 19 without knowing the length.
 */
#include "messaging/stun_wire.h"

#include <openssl/rand.h>

#include <cstring>

namespace zolu {
namespace {

constexpr uint16_t kBindingRequest = 0x0001;

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v >> 16);
  PutU16(p + 2, v);
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

int NewStunTransactionId(StunTransactionId* id) {
  return RAND_bytes(id->bytes, kStunTransactionBytes) == 1 ? 0 : -1;
}

int BuildBindingRequest(uint8_t* buffer, int capacity, const StunTransactionId& id, uint32_t changeFlags) {
  int attributes = changeFlags ? 8 : 0;
  if (capacity < kStunHeader + attributes) return -1;
  PutU16(buffer, kBindingRequest);
  PutU16(buffer + 2, static_cast<uint32_t>(attributes));
  // Identifier bytes 0 to 3 land at 4 to 7 and bytes 4 to 11 at 12 to 19, the places
  // CheckTransaction compares.
  std::memcpy(buffer + 4, id.bytes, 4);
  std::memset(buffer + 8, 0, 4);
  std::memcpy(buffer + 12, id.bytes + 4, 8);
  if (changeFlags) {
    PutU16(buffer + 20, kStunChangeRequest);
    PutU16(buffer + 22, 4);
    PutU32(buffer + 24, changeFlags);
  }
  return kStunHeader + attributes;
}

int CheckBindingResponse(const uint8_t* data, int length) {
  if (length < kStunMinResponse || length > kStunMaxResponse) return -1;
  if (data[0] != 0x01 || data[1] != 0x01) return -1;
  // The field leaves out the header: a 32-byte response must say 12.
  if (GetU16(data + 2) != length - kStunHeader) return -1;
  return 0;
}

int CheckTransaction(const uint8_t* response, const uint8_t* request) {
  if (std::memcmp(response + 4, request + 4, 4) != 0) return -1;
  if (std::memcmp(response + 12, request + 12, 8) != 0) return -1;
  return 0;
}

int NextStunAddress(const uint8_t* data, int length, int* offset, StunAddress* found) {
  int at = *offset;
  while (at + 4 <= length) {
    uint16_t type = GetU16(data + at);
    int size = GetU16(data + at + 2);
    const uint8_t* value = data + at + 4;
    // Moving on before the checks lets continue skip an attribute: one of size 8 at 20 leads to
    // 32. The value is read only once it is known to fit.
    at += 4 + size;
    if (at > length) break;
    if (size != 8 || value[1] != 1) continue;
    if (type != kStunMappedAddress && type != kStunSourceAddress && type != kStunChangedAddress) continue;
    found->type = type;
    found->port = GetU16(value + 2);
    std::memcpy(&found->ip, value + 4, 4);
    *offset = at;
    return 1;
  }
  *offset = length;
  return 0;
}

}  // namespace zolu
