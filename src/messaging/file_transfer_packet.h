// The file-transfer datagram: a 20-byte little-endian header, then the payload
// (Data and Resend only).
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kTransferHeader = 20;

enum TransferPacketType : int {
  kPacketProbe = 1,
  kPacketProbeReply = 2,
  kPacketData = 3,
  kPacketResend = 4,
  kPacketAck = 5,
  kPacketEnd = 6,
  kPacketStart = 7,
};

struct TransferHeader {
  int type;
  int headerLength;  // where the payload starts
  uint32_t transferId;
  uint32_t sequence;
  uint32_t offset;
  uint32_t length;  // payload bytes
};

// Writes the 20 header bytes; returns 20.
int EncodeTransferHeader(const TransferHeader& h, uint8_t* out);
// Reads the header of a received datagram; -1 when it is shorter than 20 bytes.
int DecodeTransferHeader(const uint8_t* data, int length, TransferHeader* h);
// The acceptance rules every received datagram passes before anything else:
// at least 20 bytes, offset + length within the file, and for Data and Resend the
// whole payload present. Returns 0 when accepted, -1 otherwise.
int AcceptTransferPacket(const uint8_t* data, int length, int32_t fileSize, TransferHeader* h);

}  // namespace zolu
