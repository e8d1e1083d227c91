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
// Which way the audio stream flows, as the peer's a= attribute says from its
// side. A zeroed record reads as send and receive, which is also what a body
// without any direction attribute means.
enum SdpDirection : int { kSdpSendRecv = 0, kSdpSendOnly = 1, kSdpRecvOnly = 2, kSdpInactive = 3 };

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
constexpr int kSdpMaxMediaLines = 16;

// One m= line and the attributes of its section.
struct SdpMediaLine {
  int kind;
  SdpSlice kindText;
  uint32_t port;  // host order
  SdpSlice transport;
  int firstCodec;  // its payloads in SdpInfo::codecs
  int codecCount;
  int hasConnection;  // the section has a c= line of its own
  int addressKind;
  uint32_t ip;  // network order
  int hasDirection;
  int direction;
  uint32_t ptime;  // ms, 0 when not given
};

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

  // Every m= line in order (lineCount counts those beyond the table too), the
  // c= line and attributes before the first of them, and the resolved view
  // of the first audio line: its port, its own c= or else the session's, and
  // its direction (its own attribute, else the session's, else send and
  // receive). audioLine is -1 when no m= line is audio.
  SdpMediaLine lines[kSdpMaxMediaLines];
  int lineCount;
  int sessionHasConnection;
  int sessionAddressKind;
  uint32_t sessionIp;  // network order
  int sessionHasDirection;
  int sessionDirection;
  uint32_t sessionPtime;
  int audioLine;
  uint32_t audioPort;  // host order
  uint32_t audioIp;    // network order
  int direction;       // SdpDirection of the audio stream
  uint32_t ptime;      // ms the audio line asks for, 0 when not given
};

// What a call negotiated, written by SelectSendPayload under the engine lock
// and read by the media threads word by word.
constexpr int kNoPayload = -1;
constexpr uint32_t kChunkMs = 40;
struct RtpPayloadMap {
  int valid;         // 0: nothing negotiated yet, our own numbers apply
  int send;          // our codec (its own payload number, as EncodeChunk takes it)
  int sendWire;      // the number it goes out with
  int event;         // the peer's telephone-event number, or kNoPayload
  int comfortNoise;  // 13 when the peer takes comfort noise, else kNoPayload
  uint32_t ptime;    // 20 when the peer asked for 20 ms packets, else 40
  int held;          // the peer only sends (a=sendonly) or is inactive: we send no RTP
  int8_t receive[128];  // received number -> our codec number, -1 not negotiated
};

}  // namespace zolu
