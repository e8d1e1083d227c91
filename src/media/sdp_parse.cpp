// Reading the peer's SDP body. A scanner over the text rather than a line
// splitter: it looks at four bytes at a time and acts on the line starts and
// keywords it knows. The text always ends in the receiver's 8 terminator bytes
// (two NULs, three CR LF pairs), so every reader below stops at a NUL and the
// four-byte look-ahead never leaves the buffer.
#include <arpa/inet.h>

#include <cstring>

#include "engine/phone_engine.h"
#include "media/sdp.h"

namespace zolu {

namespace {

void IgnoreError(const char*) {}

SdpErrorHook g_errorHook = IgnoreError;

constexpr int kMaxHostName = 127;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Control characters end every field; NUL among them.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Is(const char* p, const char* word) { return std::memcmp(p, word, std::strlen(word)) == 0; }

// Skips spaces and tabs, then takes at most 11 digits; the value wraps.
uint32_t ReadDecimal(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
  uint32_t value = 0;
  for (int n = 0; n < 11 && IsDigit(*p); ++n, ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return value;
}

// An optionally negative number as payload lists and rtpmap lines write them.
// Returns false when no digit follows.
bool ReadSigned(const char*& p, int64_t* value) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  const char* digits = negative ? p + 1 : p;
  if (!IsDigit(*digits)) return false;
  p = digits;
  int64_t magnitude = ReadDecimal(p);
  *value = negative ? -magnitude : magnitude;
  return true;
}

SdpSlice RestOfLine(const char*& p) {
  const char* start = p;
  while (!IsLineEnd(*p)) ++p;
  return SdpSlice{static_cast<int>(p - start), start};
}

enum class Line { kNone, kOrigin, kConnection };

struct Scanner {
  SdpInfo* record;
  const char* p;
  Line line = Line::kNone;
  SdpSlice* open = nullptr;  // the c= line, whose length is fixed when its line ends

  int Fail(const char* text) {
    if (text) g_errorHook(text);
    return -1;
  }

  void CloseOpen() {
    if (!open) return;
    open->length = static_cast<int>(p - open->text);
    open = nullptr;
  }

  // "IP4 " seen: the address of the o= or c= line being parsed.
  int Address4() {
    const char* start = p;
    while (*p != '/' && !IsControl(*p)) ++p;
    int length = static_cast<int>(p - start);
    uint32_t ip = htonl(ParseDottedQuad(length, start));
    // A host name is refused rather than looked up: the receive thread parses
    // under the engine lock, and a lookup there lets any peer stall the phone.
    if (ip == 0 && !(length == 7 && std::memcmp(start, "0.0.0.0", 7) == 0)) {
      if (length > kMaxHostName) return Fail("error in host name len");
      return Fail("error in host name");
    }
    uint32_t ttl = 0, count = 0;
    if (*p == '/') {
      ++p;
      ttl = ReadDecimal(p);
      if (*p == '/') {
        ++p;
        count = ReadDecimal(p);
      }
    }
    if (line == Line::kOrigin) {
      record->origin.address = SdpSlice{length, start};
      record->origin.addressKind = kSdpAddrIp4;
      record->origin.ip = ip;
    } else {
      record->connection.address = SdpSlice{length, start};
      record->connection.addressKind = kSdpAddrIp4;
      record->connection.ip = ip;
      record->connection.ttl = ttl;
      record->connection.count = count;
      SectionConnection(kSdpAddrIp4, ip);
    }
    return 0;
  }

  // The m= line whose section is being read, or nullptr before the first one
  // (and past the table).
  SdpMediaLine* Section() {
    int n = record->lineCount;
    return n > 0 && n <= kSdpMaxMediaLines ? &record->lines[n - 1] : nullptr;
  }

  void SectionConnection(int kind, uint32_t ip) {
    if (record->lineCount == 0) {
      record->sessionHasConnection = 1;
      record->sessionAddressKind = kind;
      record->sessionIp = ip;
    } else if (SdpMediaLine* line = Section()) {
      line->hasConnection = 1;
      line->addressKind = kind;
      line->ip = ip;
    }
  }

  void Direction(int direction) {
    if (record->lineCount == 0) {
      record->sessionHasDirection = 1;
      record->sessionDirection = direction;
    } else if (SdpMediaLine* line = Section()) {
      line->hasDirection = 1;
      line->direction = direction;
    }
  }

  void Ptime() {
    uint32_t ms = ReadDecimal(p);
    if (record->lineCount == 0)
      record->sessionPtime = ms;
    else if (SdpMediaLine* line = Section())
      line->ptime = ms;
    RestOfLine(p);
  }

  void Address6() {
    const char* start = p;
    while (*p != '/' && !IsControl(*p)) ++p;
    SdpSlice address{static_cast<int>(p - start), start};
    if (line == Line::kOrigin) {
      record->origin.address = address;
      record->origin.addressKind = kSdpAddrIp6;
      record->origin.ip = 0;
    } else {
      record->connection.address = address;
      record->connection.addressKind = kSdpAddrIp6;
      record->connection.ip = 0;
      SectionConnection(kSdpAddrIp6, 0);
    }
  }

  int Origin() {
    const char* user = p;
    while (*p != ' ' && !IsLineEnd(*p)) ++p;
    record->origin.user = SdpSlice{static_cast<int>(p - user), user};
    if (*p != ' ') return Fail("time err");
    ++p;
    if (DigitsToSpace(21, &record->origin.sessionId) < 0) return Fail("time err");
    record->origin.sessionVersion = ReadDecimal(p);
    line = Line::kOrigin;
    return 0;
  }

  // Only digits up to the next space, at most maxDigits of them; the value wraps.
  int DigitsToSpace(int maxDigits, uint32_t* value) {
    uint32_t v = 0;
    int digits = 0;
    for (; *p != ' '; ++p) {
      if (!IsDigit(*p) || ++digits > maxDigits) return -1;
      v = v * 10u + static_cast<uint32_t>(*p - '0');
    }
    *value = v;
    return 0;
  }

  int Time() {
    if (DigitsToSpace(11, &record->time.start) < 0) return Fail("time err");
    record->time.stop = ReadDecimal(p);
    return 0;
  }

  void AppendCodec(int32_t payload, const char* kind) {
    // The count stops at 127; the spare 128th slot takes whatever comes after.
    SdpCodecEntry& entry = record->codecs[record->codecCount];
    entry = SdpCodecEntry{};
    entry.payload = payload;
    entry.mediaKind = kind;
    if (record->codecCount < kSdpMaxCodecs) ++record->codecCount;
  }

  int Media() {
    const char* kind = p;
    if (Is(p, "audio ")) {
      record->media.kind = kSdpMediaAudio;
    } else if (Is(p, "video ")) {
      record->media.kind = kSdpMediaVideo;
    } else if (Is(p, "data ")) {
      record->media.kind = kSdpMediaData;
    } else {
      record->media.kind = kSdpMediaOther;
    }
    while (*p != ' ' && !IsControl(*p)) ++p;
    record->media.kindText = SdpSlice{static_cast<int>(p - kind), kind};

    while (*p == ' ' || *p == '\t') ++p;
    const char* portStart = p;
    uint32_t port = ReadDecimal(p);
    if (port > 65535) return Fail("sdp port error");
    for (const char* q = portStart;; ++q) {
      if (q - portStart >= 7) return Fail("port error 1");
      if (*q == ' ') {
        p = q;
        break;
      }
      if (!IsDigit(*q)) return Fail("port error 1");
    }
    record->media.port = port;

    ++p;
    const char* transport = p;
    while (*p != ' ' && *p != '\t' && !IsControl(*p)) ++p;
    record->media.transport = SdpSlice{static_cast<int>(p - transport), transport};

    int first = record->codecCount;
    bool any = false;
    for (;;) {
      int64_t value;
      if (!ReadSigned(p, &value)) break;
      if (value > 127) return Fail("No such codec");
      AppendCodec(static_cast<int32_t>(value), kind);
      any = true;
    }
    if (!any) AppendCodec(0, kind);
    if (record->lineCount < kSdpMaxMediaLines) {
      SdpMediaLine& line = record->lines[record->lineCount];
      line.kind = record->media.kind;
      line.kindText = record->media.kindText;
      line.port = port;
      line.transport = record->media.transport;
      line.firstCodec = first;
      line.codecCount = record->codecCount - first;
    }
    ++record->lineCount;
    return 0;
  }

  // After the whole body: the first audio line, with the address and
  // direction that apply to it.
  void ResolveAudio() {
    record->audioLine = -1;
    int n = record->lineCount < kSdpMaxMediaLines ? record->lineCount : kSdpMaxMediaLines;
    for (int i = 0; i < n; ++i) {
      const SdpMediaLine& line = record->lines[i];
      if (line.kind != kSdpMediaAudio) continue;
      record->audioLine = i;
      record->audioPort = line.port;
      record->audioIp = line.hasConnection ? line.ip : record->sessionIp;
      record->direction = line.hasDirection          ? line.direction
                          : record->sessionHasDirection ? record->sessionDirection
                                                        : kSdpSendRecv;
      record->ptime = line.ptime ? line.ptime : record->sessionPtime;
      return;
    }
  }

  int Rtpmap() {
    if (record->codecCount == 0) return Fail("codec count==0");
    int64_t value = 0;
    ReadSigned(p, &value);
    SdpCodecEntry* entry = nullptr;
    // A number names the payload of its own m= line: video may reuse a
    // dynamic number that audio gave another meaning.
    const SdpMediaLine* section = Section();
    for (int i = section ? section->firstCodec : 0; i < record->codecCount; ++i) {
      if (record->codecs[i].payload == value) {
        entry = &record->codecs[i];
        break;
      }
    }
    if (!entry) {
      RestOfLine(p);
      return 0;
    }
    if (*p != ' ') return Fail("cannt find codec name");
    ++p;
    const char* name = p;
    while (*p != '/' && !IsLineEnd(*p)) ++p;
    entry->encodingName = SdpSlice{static_cast<int>(p - name), name};
    if (*p != '/') return 0;
    ++p;
    if (Is(p, "8000") && !IsDigit(p[4])) {
      entry->clockRate = 8000;
      p += 4;
    } else {
      entry->clockRate = ReadDecimal(p);
    }
    if (*p == '/') {
      ++p;
      entry->channels = ReadDecimal(p);
    }
    return 0;
  }

  void Ssrc() {
    record->ssrcName = SdpSlice{4, p - 5};  // the "ssrc" of "x-ssrc:"
    uint32_t value = 0;
    for (int n = 0; n < 8 && HexValue(*p) >= 0; ++n, ++p) value = (value << 4) | static_cast<uint32_t>(HexValue(*p));
    record->peerSsrc = value;
  }

  SdpSlice* TextLine(char letter) {
    switch (letter) {
      case 's': return &record->sessionName;
      case 'i': return &record->information;
      case 'e': return &record->email;
      case 'p': return &record->phone;
      case 'k': return &record->key;
      case 'z': return &record->zone;
      case 'u': return &record->uri;
      case 'r': return &record->repeat;
      default: return nullptr;
    }
  }

  // A line start "\r\nX=": returns 1 when handled, 0 when not a line we know,
  // -1 on error.
  int LineStart() {
    char letter = p[2];
    if (p[3] != '=') return 0;
    SdpSlice* text = TextLine(letter);
    if (!text && letter != 'v' && letter != 'o' && letter != 'c' && letter != 't' && letter != 'm' && letter != 'a')
      return 0;
    p += 4;
    if (text) {
      *text = RestOfLine(p);
      return 1;
    }
    switch (letter) {
      case 'v':
        record->version = ReadDecimal(p);
        return 1;
      case 'o':
        return Origin() < 0 ? -1 : 1;
      case 'c':
        record->connection.line = SdpSlice{0, p};
        open = &record->connection.line;
        line = Line::kConnection;
        return 1;
      case 't':
        return Time() < 0 ? -1 : 1;
      case 'm':
        return Media() < 0 ? -1 : 1;
      default:
        break;
    }
    // a= lines: only rtpmap and x-ssrc mean anything to us.
    if (Is(p, "rtpmap:")) {
      p += 7;
      return Rtpmap() < 0 ? -1 : 1;
    }
    if (Is(p, "x-ssrc:")) {
      p += 7;
      Ssrc();
      return 1;
    }
    if (Is(p, "ptime:")) {
      p += 6;
      Ptime();
      return 1;
    }
    static const struct {
      const char* word;
      int direction;
    } kDirections[] = {{"sendrecv", kSdpSendRecv}, {"sendonly", kSdpSendOnly}, {"recvonly", kSdpRecvOnly},
                       {"inactive", kSdpInactive}};
    for (const auto& d : kDirections) {
      if (Is(p, d.word) && IsLineEnd(p[8])) {
        p += 8;
        Direction(d.direction);
        return 1;
      }
    }
    RestOfLine(p);
    return 1;
  }

  int Run() {
    record->audioLine = -1;
    for (;;) {
      if ((p[0] == '\0' && p[1] == '\0' && ((p[2] == '\0' && p[3] == '\0') || (p[2] == '\r' && p[3] == '\n'))) ||
          (p[0] == '\r' && p[1] == '\n' && p[2] == '\0' && p[3] == '\0')) {
        CloseOpen();
        ResolveAudio();
        record->complete = 1;
        return 0;
      }
      if (p[0] == '\r' && p[1] == '\n') {
        CloseOpen();
        line = Line::kNone;
        if (p[2] == '\r' && p[3] == '\n') return Fail("sdp CRLF+CRLF  or 00 00 00 00");
        int handled = LineStart();
        if (handled < 0) return -1;
        if (handled > 0) continue;
        ++p;
        continue;
      }
      if (Is(p, " IN ")) {
        p += 4;
        continue;
      }
      if (line != Line::kNone && Is(p, "IP4 ")) {
        p += 4;
        if (Address4() < 0) return -1;
        continue;
      }
      if (line != Line::kNone && Is(p, "IP6 ")) {
        p += 4;
        Address6();
        continue;
      }
      ++p;
    }
  }
};

}  // namespace

void SetSdpErrorHook(SdpErrorHook hook) { g_errorHook = hook ? hook : IgnoreError; }

int StoreSdpText(char* area, int areaSize, const char* body, int length) {
  if (length < 0 || areaSize < kSipTerminatorLength || length > areaSize - kSipTerminatorLength) return -1;
  std::memmove(area, body, static_cast<size_t>(length));
  std::memcpy(area + length, kSipTerminator, sizeof kSipTerminator);
  return length;
}

int ParseSdp(SdpInfo* record, const char* text) {
  Scanner scanner{record, text};
  return scanner.Run();
}

}  // namespace zolu
