// The parsed form of one SDP body. Text fields are slices into the SDP text the
// session keeps beside the record.
#pragma once
#include <cstdint>

namespace zolu {

struct SdpSlice {
  int length;
  const char* text;
};

enum SdpAddressKind : int { kSdpAddrNone = 0, kSdpAddrIp4 = 1, kSdpAddrIp6 = 2 };
enum SdpMediaKind : int { kSdpMediaNone = 0, kSdpMediaAudio = 1, kSdpMediaVideo = 2, kSdpMediaData = 3, kSdpMediaOther = 4 };

struct SdpCodecEntry {
  int32_t payload;
  SdpSlice encodingName;
  uint32_t clockRate;
  uint32_t channels;
  const char* mediaKind;  // the media-kind word of the m= line it came from
};

constexpr int kSdpCodecSlots = 128;
constexpr int kSdpMaxCodecs = 127;
constexpr int kSdpTextArea = 2048;

struct SdpInfo {
  uint32_t version;
  struct {
    SdpSlice user;
    uint32_t sessionId;
    uint32_t sessionVersion;
    SdpSlice address;
    int addressKind;
    uint32_t ip;  // network order
  } origin;
  SdpSlice sessionName, information, uri, email, phone, key, repeat, zone;
  struct {
    SdpSlice line;
    SdpSlice address;
    int addressKind;
    uint32_t ip;  // network order
    uint32_t ttl;
    uint32_t count;
  } connection;
  struct {
    uint32_t start;
    uint32_t stop;
  } time;
  struct {
    int kind;
    SdpSlice kindText;
    uint32_t port;  // host order
    SdpSlice transport;
  } media;
  SdpCodecEntry codecs[kSdpCodecSlots];
  int codecCount;
  uint32_t peerSsrc;
  SdpSlice ssrcName;  // "ssrc" when an a=x-ssrc: line was present
  int complete;
};

}  // namespace zolu
