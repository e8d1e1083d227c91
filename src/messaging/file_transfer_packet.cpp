/*
 * Converts the transfer header between its struct and its 20 wire bytes, byte by byte, so host
 * byte order and alignment do not matter. Decoding checks only the length; the acceptance step
 * decodes first and then tests the fields against the file size and the datagram.
 */
#include "messaging/file_transfer_packet.h"

namespace zolu {
namespace {

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int EncodeTransferHeader(const TransferHeader& h, uint8_t* out) {
  // The type sits above the low three bits: Data, 3, is sent as 26, and 26 >> 3 gives 3 again.
  out[0] = static_cast<uint8_t>(h.type * 8 + 2);
  out[1] = kTransferHeader;
  out[2] = out[3] = 0;
  Put32(out + 4, h.transferId);
  Put32(out + 8, h.sequence);
  Put32(out + 12, h.offset);
  out[16] = static_cast<uint8_t>(h.length);
  out[17] = static_cast<uint8_t>(h.length >> 8);
  out[18] = out[19] = 0;
  return kTransferHeader;
}

int DecodeTransferHeader(const uint8_t* data, int length, TransferHeader* h) {
  if (length < kTransferHeader) return -1;
  h->type = data[0] >> 3;
  h->headerLength = data[1];
  h->transferId = Get32(data + 4);
  h->sequence = Get32(data + 8);
  h->offset = Get32(data + 12);
  h->length = static_cast<uint32_t>(data[16]) | static_cast<uint32_t>(data[17]) << 8;
  return 0;
}

int AcceptTransferPacket(const uint8_t* data, int length, int32_t fileSize, TransferHeader* h) {
  if (DecodeTransferHeader(data, length, h) < 0) return -1;
  // The sum is taken in 64 bits: offset 0xFFFFFFFF plus length 2 would wrap to 1 in 32 bits and
  // pass.
  if (fileSize < 0 || static_cast<uint64_t>(h->offset) + h->length > static_cast<uint64_t>(fileSize)) return -1;
  if (h->type == kPacketData || h->type == kPacketResend) {
    // A payload that would overlap the header is as malformed as a cut one.
    if (h->headerLength < kTransferHeader) return -1;
    // A 20-byte header with length 1004 needs a datagram of at least 1024 bytes.
    if (static_cast<uint32_t>(length) < static_cast<uint32_t>(h->headerLength) + h->length) return -1;
  }
  return 0;
}

}  // namespace zolu
