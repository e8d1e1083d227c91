// The parsed SIP message: a fixed record holding the datagram text and, for every
// header the phone knows, a slice into that text with its number converted.
#pragma once
#include <cstdint>

namespace zolu {

// Method bits, used for the request method and the CSeq method.
enum SipMethod : int {
  kInvite = 1,
  kAck = 2,
  kOptions = 4,
  kBye = 8,
  kCancel = 16,
  kRegister = 32,
  kMessage = 64,
  kInfo = 128,
  kUpdate = 256,
  kRefer = 512,
  kNotify = 1024,
};

// One token, and the form in which every header value is kept.
struct SipToken {
  int length;
  const char* text;
  union {
    int value;   // number, port or IPv4 address (network order)
    float q;     // the q parameter of a Contact
  };
  int endDelim;
  int startDelim;
};

struct SipUri {
  SipToken whole;
  SipToken host;  // value = IPv4 (network order) for a dotted quad, else 0
  SipToken user;  // empty without "@"
  SipToken port;  // value = port, 5060 when absent
};

struct SipAddress {  // From, To
  SipToken line;
  SipToken displayName;
  SipToken tag;
  SipUri uri;
};

enum ViaPresent : int { kViaBranch = 1, kViaReceived = 2, kViaRport = 4 };

struct ViaEntry {
  SipToken line;
  SipToken version;
  SipToken transport;
  SipToken host;
  SipToken port;
  SipToken branch;
  SipToken received;
  SipToken rport;
  int present;
};

enum ContactPresent : int { kContactDisplayName = 1, kContactUri = 2, kContactQ = 4, kContactExpires = 8 };

struct ContactEntry {
  SipToken line;
  SipToken displayName;
  SipToken q;
  SipToken expires;
  SipToken mailto;
  SipUri uri;
  int present;
};

struct RouteEntry {
  SipToken line;
  SipToken displayName;
  SipUri uri;
};

enum DigestPresent : int {
  kDigestNc = 1,
  kDigestResponse = 2,
  kDigestAlgorithm = 4,
  kDigestCnonce = 8,
  kDigestNonce = 16,
  kDigestQop = 32,
  kDigestDomain = 64,
  kDigestOpaque = 128,
  kDigestUri = 256,
  kDigestUsername = 512,
  kDigestStale = 1024,
  kDigestRealm = 2048,
};

struct DigestFields {
  SipToken line;
  SipToken algorithm, cnonce, domain, nc, nonce, opaque, qop, realm, response, uri, username;
  int stale;
  int present;
};

enum SipKind : int { kSipResponse = 1, kSipRequest = 2 };

// Faults of a datagram that the fields alone would not show.
enum SipFlaw : int {
  kFlawContentLength = 1,  // negative, no number, repeated, or more than the datagram holds
  kFlawQuote = 2,          // a quoted string not closed on its line
};

constexpr int kSipRawSize = 4096;
// The most a phone reads of one SIP datagram (the record's buffer less the
// terminator the receiver appends); a longer datagram is dropped whole.
constexpr int kMaxSipDatagram = 4087;
// What the receiver appends after every datagram it keeps: two NULs, which end
// the body as a C string, and three CR LF pairs, into which a header section
// without its empty line runs and fails. A stored SDP body is followed by the
// same bytes.
constexpr int kSipTerminatorLength = 8;
inline constexpr char kSipTerminator[kSipTerminatorLength] = {'\0', '\0', '\r', '\n', '\r', '\n', '\r', '\n'};
constexpr int kMaxVia = 10;
constexpr int kMaxContact = 5;
constexpr int kMaxRecordRoute = 5;
constexpr int kMaxUnknown = 5;

struct SipMessage {
  SipToken callId, callRate, contentLength, expires, maxForwards;
  SipToken firstLine, version, statusCode, reason;
  SipUri requestUri;
  int kind;
  int method;
  SipToken contentTypeLine, contentSubtype;
  int contentTypeCode;  // text 1, image 2, audio 3, video 4, application 5, message 6, multipart 7
  SipToken cseqLine, cseqNumber;
  int cseqMethod;
  SipAddress from, to;
  DigestFields authorization, proxyAuthorization, proxyAuthenticate, wwwAuthenticate;
  ViaEntry via[kMaxVia + 1];  // the place after the last counted one is scratch
  int viaCount;
  ContactEntry contact[kMaxContact + 1];
  int contactCount;
  RouteEntry recordRoute[kMaxRecordRoute + 1];
  int recordRouteCount;
  SipToken unknown[kMaxUnknown + 1];
  int unknownCount;
  SipToken require, accept;  // whole values, for the answers a request may need
  int flaws;                 // SipFlaw bits: what makes a request unanswerable but by 400
  int receivedLength;  // datagram length + the 8 terminator bytes the receiver appends
  char raw[kSipRawSize];
  int headerLength;
  uint32_t sourceIp;     // network order
  uint16_t sourcePort;   // network order
};

}  // namespace zolu
