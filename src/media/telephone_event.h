// RFC 2833 telephone-event payloads (payload 101): event code, end bit with the
// volume, and the duration in samples, big-endian.
#pragma once
#include <cstdint>

namespace zolu {

constexpr int kEventPayloadBytes = 4;
constexpr int kEventVolume = 10;
constexpr uint8_t kEventEndBit = 0x80;
// Amplitude at which a received event is played.
constexpr int kEventPlayAmplitude = 30;

// Writes the 4 bytes; returns 4.
int ComposeTelephoneEvent(int event, int end, uint32_t duration, uint8_t* out);

struct TelephoneEvent {
  int event;
  int end;
  uint32_t duration;  // samples
};
// 0, or -1 when the payload is not exactly 4 bytes.
int ReadTelephoneEvent(const uint8_t* payload, int length, TelephoneEvent* event);

}  // namespace zolu
