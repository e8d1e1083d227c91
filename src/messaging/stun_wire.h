// RFC 3489 Binding Requests as the NAT test sends them, and the checks a
// Binding Response must pass before the test looks at it.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kStunHeader = 20;
constexpr int kStunRequestCapacity = 64;  // header and room for attributes
constexpr int kStunMinResponse = 28;      // header and one address attribute
constexpr int kStunMaxResponse = 99;

constexpr uint16_t kStunMappedAddress = 0x0001;
constexpr uint16_t kStunChangeRequest = 0x0003;
constexpr uint16_t kStunSourceAddress = 0x0004;
constexpr uint16_t kStunChangedAddress = 0x0005;

// CHANGE-REQUEST flag bits.
constexpr uint32_t kStunChangeIp = 4;
constexpr uint32_t kStunChangePort = 2;

// The compared part of a transaction ID: word 0 and words 2 and 3 (word 1 is
// sent as zero and not compared).
constexpr int kStunTransactionBytes = 12;
struct StunTransactionId {
  uint8_t bytes[kStunTransactionBytes];
};

// A fresh unpredictable identifier, so that only a socket that saw the request
// can answer it. Returns 0, or -1 when no random bytes could be had.
int NewStunTransactionId(StunTransactionId* id);

// Writes a Binding Request with transaction ID id and, when changeFlags is not
// 0, a CHANGE-REQUEST attribute. Returns the datagram length (20 or 28), or -1
// when the buffer is too small.
int BuildBindingRequest(uint8_t* buffer, int capacity, const StunTransactionId& id, uint32_t changeFlags);

// 0 when the datagram is a Binding Response of an acceptable size whose length
// field matches the datagram, else -1.
int CheckBindingResponse(const uint8_t* data, int length);

// 0 when the response's transaction ID words 0, 2 and 3 equal those of the
// request (word 1 is not compared), else -1.
int CheckTransaction(const uint8_t* response, const uint8_t* request);

// One address attribute (MAPPED-, SOURCE- or CHANGED-ADDRESS) of a response.
struct StunAddress {
  uint16_t type;
  uint16_t port;  // host order
  uint32_t ip;    // network order
};

// Walks the attributes from *offset (start at kStunHeader) and stops at the
// next IPv4 address attribute of a looked-at type; every other attribute is
// skipped. Returns 1 with *found filled and *offset moved past it, 0 at the end
// (also when an attribute would run past the datagram).
int NextStunAddress(const uint8_t* data, int length, int* offset, StunAddress* found);

}  // namespace zolu
