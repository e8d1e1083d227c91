// Any bytes as a received RTP payload: the first byte picks the payload type,
// the rest is the payload. Decoding must stay inside the decode buffer and
// keep to the length rules.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/payload_codec.h"

using namespace zolu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8193) return 0;
  static PlayoutCodecs codecs{};
  static std::vector<int16_t> out(kDecodeLimit);
  const int payload = data[0] & 0x7F;
  const int length = static_cast<int>(size - 1);
  // A copy of exactly the payload, so that any read past it is caught.
  std::vector<uint8_t> bytes(data + 1, data + size);
  int samples = DecodePayload(payload, bytes.data(), length, &codecs, out.data());
  if (samples >= kDecodeLimit) std::abort();
  if (samples > 0 && payload != 0 && payload != 8 && payload != 3 && payload != 18 && payload != 120 && payload != 101)
    std::abort();
  if (samples > 0 && (payload == 0 || payload == 8) && samples != length) std::abort();
  return 0;
}
