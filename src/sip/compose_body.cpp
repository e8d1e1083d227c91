// The body part of a session message: the Content-* lines and the SDP or text body.
#include <cstring>

#include "media/sdp.h"
#include "sip/compose_lines.h"
#include "sip/composer.h"

namespace zolu {

namespace {

constexpr char kLengthField[] = "Content-Length:           \r\nContent-Type: ";
constexpr int kLengthValueAt = 16;  // the ten reserved characters after "Content-Length: "
// A text MESSAGE is cut so that the whole datagram fits what a receiving phone
// reads (a longer one would be dropped there and the text lost), less the fixed
// texts of the body part.
constexpr int kTextLimit = kMaxSipDatagram;
constexpr int kTextFixedTexts = 57;

// Digits come out lowest first and are copied back reversed and left-aligned. The do loop makes a
// length of 0 write one "0"; no terminator is added, since the header text goes on behind the
// field.
void PatchLength(char* field, int length) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + length % 10);
    length /= 10;
  } while (length && n < 10);
  for (int i = 0; i < n; ++i) field[i] = digits[n - 1 - i];
}

}  // namespace

// A response carries SDP only as a 200 to INVITE, to OPTIONS, or to an UPDATE that had a body
// itself; a 200 to BYE has none. For requests the first argument is a method, not a code.
int BodyKindFor(int codeOrMethod, int mode, const CallSession* s, const SipMessage* message) {
  if (mode == kSendResponse) {
    bool offerAnswered = message && (message->cseqMethod == kInvite || message->cseqMethod == kOptions ||
                                     (message->cseqMethod == kUpdate && message->contentLength.value > 0));
    return codeOrMethod == 200 && offerAnswered ? kBodySdp : kBodyNone;
  }
  if (codeOrMethod == kInvite) return kBodySdp;
  if (codeOrMethod == kAck && s && s->mediaAddressOverride) return kBodySdp;
  if (codeOrMethod == kMessage) return kBodyText;
  return kBodyNone;
}

int ComposeBody(CallSession* s, const SipMessage* request, int kind, int position, int room) {
  if (!s || position < 0 || position > kSendBufferSize || room < 0) return -1;
  if (room > kSendBufferSize - position) room = kSendBufferSize - position;
  char* out = s->sendBuffer + position;
  LineWriter w(out, room);
  if (kind == kBodyNone) {
    w.Put("Content-Length: 0\r\n\r\n");
  } else {
    if (s->encodingMarker) w.Put("Content-Encoding: 3DES\r\n");
    int encodingLine = w.length;
    int lengthValue = w.length + kLengthValueAt;
    w.Put(kLengthField);
    int bodyLength;
    if (kind == kBodyText) {
      w.Put("text/plain\r\n\r\n");
      bodyLength = s->messageText.length;
      int cut = kTextLimit - position - encodingLine - kTextFixedTexts;
      if (bodyLength > cut) bodyLength = cut;
      if (bodyLength > w.capacity - w.length) bodyLength = w.capacity - w.length;
      if (bodyLength < 0) bodyLength = 0;
      w.Put(s->messageText.text, bodyLength);
    } else {
      w.Put("application/sdp\r\n\r\n");
      char sdp[kSdpComposeCapacity];
      bodyLength = ComposeSdp(s, request ? request->method : 0, sdp);
      if (bodyLength < 0 || bodyLength >= kSdpComposeCapacity) return -1;
      w.Put(sdp, bodyLength);
    }
    if (w.full) return -1;
    PatchLength(out + lengthValue, bodyLength);
  }
  if (w.full) return -1;
  if (w.length < room) out[w.length] = 0;
  return w.length;
}

}  // namespace zolu
