// An SDP body received in a session: the peer's media address and codecs.
#include <arpa/inet.h>
#include <strings.h>

#include <atomic>
#include <cstring>

#include "engine/phone_engine.h"
#include "media/media_start.h"
#include "media/sdp.h"
#include "messaging/file_transfer.h"
#include "sip/composer.h"
#include "sip/message_handling.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

SdpInfo g_scratch;  // only the receive thread parses, under sessionLock
char g_scratchText[kSdpTextArea];

void Refuse(CallSession* s, int code, const SipMessage* m) {
  s->state = code;
  s->txState = kTxFinalRepeat;
  SendCanned(code, m, s);
}

bool SliceEqualsText(const SdpSlice& slice, const char* text) {
  size_t n = std::strlen(text);
  return slice.length == static_cast<int>(n) && std::memcmp(slice.text, text, n) == 0;
}

}  // namespace

int HandleSdpBody(const SipMessage* m, CallSession* s) {
  int length = m->contentLength.value;
  if (length <= 0 || m->contentTypeCode != 5 || m->contentSubtype.length != 3 ||
      strncasecmp(m->contentSubtype.text, "sdp", 3) != 0 || s->endTime)
    return 0;
  const char* body = m->raw + m->headerLength + 1;
  if (s->sdpTextLength == length && std::memcmp(s->sdpText, body, static_cast<size_t>(length)) == 0) return 0;

  // A body that does not fit the session's text area is refused like a parse error.
  if (length + static_cast<int>(sizeof kSipTerminator) > kSdpTextArea) {
    Refuse(s, 400, m);
    return -1;
  }
  std::memcpy(g_scratchText, body, static_cast<size_t>(length));
  std::memcpy(g_scratchText + length, kSipTerminator, sizeof kSipTerminator);
  std::memset(&g_scratch, 0, sizeof g_scratch);
  int kind = kSdpMediaNone;
  // A call's audio may sit beside video in any order; the first audio line is the call's.
  if (ParseSdp(&g_scratch, g_scratchText) < 0 ||
      ((kind = g_scratch.audioLine >= 0 ? kSdpMediaAudio : g_scratch.media.kind) != kSdpMediaAudio &&
       kind != kSdpMediaData)) {
    Refuse(s, 400, m);
    return -1;
  }

  if (kind == kSdpMediaData) {
    if (s->outgoing && s->kind == kSessionCall) {
      Refuse(s, 400, m);
      return -1;
    }
    if (!s->outgoing) {
      const SdpSlice& info = g_scratch.information;
      const char* name = info.text;
      int n = info.length;
      // A slash is a folder separator here as much as a backslash is on the
      // peer's side; the offer is shown and kept by its last part only.
      for (int i = 0; i < info.length; ++i)
        if (info.text[i] == '\\' || info.text[i] == '/') {
          name = info.text + i + 1;
          n = info.length - i - 1;
        }
      if (n >= 256) {
        Refuse(s, 400, m);
        return -1;
      }
      s->kind = kSessionFileTransfer;
      std::memcpy(s->transfer.fileName, name, static_cast<size_t>(n > 0 ? n : 0));
      s->transfer.fileName[n > 0 ? n : 0] = 0;
      s->transfer.fileSize = static_cast<int32_t>(g_scratch.origin.sessionVersion);
    }
  } else if (s->kind == kSessionFileTransfer) {
    return -1;
  }

  // Keep the new SDP as the session's and parse it again in place, so its slices
  // point into the session's own text.
  std::memcpy(s->sdpText, g_scratchText, static_cast<size_t>(length) + sizeof kSipTerminator);
  s->sdpTextLength = length;
  std::memset(&s->sdp, 0, sizeof s->sdp);
  ParseSdp(&s->sdp, s->sdpText);
  const SdpInfo& sdp = s->sdp;

  const bool audio = sdp.audioLine >= 0;
  uint32_t mediaIp = audio ? sdp.audioIp : sdp.connection.ip;
  const uint32_t mediaPort = audio ? sdp.audioPort : sdp.media.port;
  if (mediaIp != sdp.origin.ip && s->dialog.contactCount > 0 && s->dialog.recordRouteCount == 0 &&
      s->dialog.contact[0].uri.host.value != 0 && mediaIp == static_cast<uint32_t>(s->dialog.contact[0].uri.host.value))
    mediaIp = s->peerIp;
  s->mediaAddressOverride = nullptr;
  if ((engine.netFlags & kNetBehindNat) && appConfig.natip[0] && SliceEqualsText(sdp.connection.address, appConfig.natip)) {
    s->mediaAddressOverride = engine.localIpText.text;
    mediaIp = sdp.origin.ip;
  }
  s->peerRtpIp = mediaIp;
  s->peerRtpPort = static_cast<uint16_t>(mediaPort);
  s->peerMediaIp = mediaIp;
  s->peerMediaPort = static_cast<uint16_t>(mediaPort);
  s->peerSsrc = sdp.ssrcName.length ? sdp.peerSsrc : 0;
  s->flags &= ~kSessionPeerMediaLearned;

  if (s->kind == kSessionCall) {
    if (mediaPort != 0 && mediaIp != 0) {
      s->flags &= ~kSessionNoMediaToSend;
      if (engine.codecList.count == 0 || SelectSendPayload(s, &sdp) < 0) {
        Refuse(s, 415, m);
        return -1;
      }
    } else {
      s->flags |= kSessionNoMediaToSend;
    }
  }
  if (s->outgoing && mediaIp != 0 && !std::atomic_ref<int>(s->mediaRunning).load()) {
    if (s->kind == kSessionFileTransfer)
      StartFileSender(s);
    else
      StartMedia(s);
  }
  return 0;
}

}  // namespace zolu
