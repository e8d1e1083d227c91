/*
 * Converts a telephone event to and from its four payload bytes, keeping no state between calls.
 */
#include "media/telephone_event.h"

namespace zolu {

int ComposeTelephoneEvent(int event, int end, uint32_t duration, uint8_t* out) {
  out[0] = static_cast<uint8_t>(event);
  out[1] = static_cast<uint8_t>((end ? kEventEndBit : 0) | kEventVolume);
  out[2] = static_cast<uint8_t>(duration >> 8);
  // Just the low 16 bits of the duration fit: 1600 goes out as 6, 64.
  out[3] = static_cast<uint8_t>(duration);
  return kEventPayloadBytes;
}

int ReadTelephoneEvent(const uint8_t* payload, int length, TelephoneEvent* event) {
  if (length != kEventPayloadBytes) return -1;
  event->event = payload[0];
  event->end = (payload[1] & kEventEndBit) != 0;
  event->duration = static_cast<uint32_t>(payload[2]) << 8 | payload[3];
  return 0;
}

}  // namespace zolu
