// The receive half of the call state machine.
#include <arpa/inet.h>
#include <strings.h>

#include <atomic>
#include <cstring>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/media_start.h"
#include "media/sdp.h"
#include "media/tone_request.h"
#include "messaging/file_offer.h"
#include "messaging/file_transfer.h"
#include "sip/call_control.h"
#include "sip/composer.h"
#include "sip/im_receive.h"
#include "sip/message_handling.h"
#include "sip/sip_parser.h"
#include "sip/sip_text.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

bool IsVoice(const CallSession* s) { return s->kind == kSessionCall; }
bool MediaActive(CallSession* s) { return std::atomic_ref<int>(s->mediaActive).load() != 0; }
bool MediaRunning(CallSession* s) { return std::atomic_ref<int>(s->mediaRunning).load() != 0; }

const char* Body(const SipMessage* m) { return m->raw + m->headerLength + 1; }

void PostPlainBody(const SipMessage* m, CallSession* s) {
  if (IsTextPlain(m) && m->contentLength.value > 0) PostCallLogLine(m->contentLength.value, Body(m), m, s);
}

// Takes the peer's tag, To line and remote target from a response while the
// dialog lacks them.
void TakeRemoteTarget(const SipMessage* m, CallSession* s) {
  if (s->dialog.to.tag.length == 0 && m->to.tag.length) {
    KeepToken(s, s->dialog.to.tag, m->to.tag);
    KeepToken(s, s->dialog.to.line, m->to.line);
  }
  if (s->dialog.contactCount == 0 && m->contactCount > 0) {
    s->dialog.contact[0] = m->contact[0];
    KeepToken(s, s->dialog.contact[0].uri.whole, m->contact[0].uri.whole);
    s->dialog.contactCount = 1;
  }
}

// A target refresh (a re-INVITE or UPDATE) changes the remote target only.
void RefreshRemoteTarget(const SipMessage* m, CallSession* s) {
  if (m->contactCount == 0) return;
  s->dialog.contact[0] = m->contact[0];
  KeepToken(s, s->dialog.contact[0].uri.whole, m->contact[0].uri.whole);
  s->dialog.contactCount = 1;
}

// The 200 that confirms the dialog sets its remote tag, target and route set,
// whichever fork branch rang before it.
void TakeConfirmingAnswer(const SipMessage* m, CallSession* s) {
  if (m->to.tag.length) {
    KeepToken(s, s->dialog.to.tag, m->to.tag);
    KeepToken(s, s->dialog.to.line, m->to.line);
  }
  RefreshRemoteTarget(m, s);
  if (m->recordRouteCount > 0 || s->dialog.recordRouteCount > 0) {
    int n = m->recordRouteCount < kMaxRecordRoute ? m->recordRouteCount : kMaxRecordRoute;
    for (int i = 0; i < n; ++i) {
      s->dialog.recordRoute[i] = m->recordRoute[i];
      KeepToken(s, s->dialog.recordRoute[i].uri.whole, m->recordRoute[i].uri.whole);
    }
    s->dialog.recordRouteCount = n;
  }
}

}  // namespace

void CopyIntoDialog(const SipMessage* m, CallSession* s) {
  std::memcpy(static_cast<void*>(&s->dialog), m, sizeof *m);
  // Re-parse so every slice points into the dialog's own buffer. Texts the
  // session kept before (its Call-ID and the caller's tag) are equal anyway.
  SipMessage& d = s->dialog;
  const int length = d.receivedLength;
  const uint32_t ip = d.sourceIp;
  const uint16_t port = d.sourcePort;
  char copy[kSipRawSize];
  std::memcpy(copy, d.raw, sizeof copy);
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  std::memcpy(d.raw, copy, sizeof copy);
  d.receivedLength = length;
  d.sourceIp = ip;
  d.sourcePort = port;
  ParseSipMessage(&d);
}

namespace {

// The caller's display name, or without one the bare From URI; at most 50
// characters.
void CallerText(const SipMessage* m, const char** text, int* length) {
  const SipToken& name = m->from.displayName;
  const SipToken& shown = name.length > 0 ? name : m->from.uri.whole;
  *text = shown.text;
  *length = shown.length > 50 ? 50 : shown.length;
}

void RingOrAnswer(const SipMessage* m, CallSession* s) {
  if (s->flags & kSessionConnected) {
    SendSessionMessage(200, kSendResponse, s, m);
    return;
  }
  bool voice = IsVoice(s);
  bool answerNow = appConfig.autoanswer && voice;
  // The front end answers the selected call as soon as it hears the ring, so
  // the call is selected before anything is told.
  if (!answerNow) engine.selectedSession = s;
  if (voice) {
    Ui().OnRingState(0);
    // During a call a second one rings silently unless ringing while a call
    // is active was asked for.
    if (appConfig.ringWCA || engine.mediaSessions == 0) RequestTone(kToneRing);
    if (!appConfig.ringWCA && engine.mediaSessions == 0) engine.toneStopTime = LaterMs(500);
  }
  if (answerNow) {
    engine.toneStopTime = LaterMs(1500);
    s->txState = kTxFinalRepeat;
    s->deadline = LaterMs(5000);
    s->retransmitsLeft = 5;
    s->state = 200;
    SendSessionMessage(200, kSendResponse, s, m);
    if (!MediaRunning(s)) {
      // A spoofed INVITE would otherwise turn the phone into an amplifier
      // toward the address in its SDP: only the caller sees our To tag.
      s->flags |= kSessionConnected | kSessionMediaAfterAck;
      Ui().ShowCallStatus(s, nullptr, 0, kCallConnected);
      Ui().OnRingStopped();
    }
    return;
  }
  s->txState = kTxRinging;
  s->state = 180;
  s->deadline = s->kind == kSessionFileTransfer ? 0 : LaterMs(30000);
  s->retransmitsLeft = 0;
  SendSessionMessage(180, kSendResponse, s, m);
}

void HandleInvitePart(const SipMessage* m, CallSession* s) {
  int code = m->statusCode.value;
  bool request = m->kind & kSipRequest;
  s->dialog.sourceIp = m->sourceIp;
  s->dialog.sourcePort = m->sourcePort;
  s->peerIp = m->sourceIp;
  s->peerSipPort = ntohs(m->sourcePort);
  if (HandleSdpBody(m, s) < 0) return;

  bool newIncoming = false;
  if (s->dialog.kind == 0 && code != 100) {
    uint32_t ip = s->dialog.sourceIp;
    uint16_t port = s->dialog.sourcePort;
    CopyIntoDialog(m, s);
    s->dialog.sourceIp = ip;
    s->dialog.sourcePort = port;
    if (!s->outgoing) {
      newIncoming = true;
      OpenRtpSocket(s);
    }
    int viaPort = s->dialog.viaCount > 0 ? s->dialog.via[0].port.value : 5060;
    if (viaPort != s->peerSipPort) s->natFlags = kNatPeerPortDiffers;
  } else if (s->dialog.kind != 0 && request) {
    // A re-INVITE keeps the dialog's Call-ID, tags and route set.
    RefreshRemoteTarget(m, s);
  }

  if (newIncoming) {
    if (s->kind == kSessionFileTransfer) {
      SendSessionMessage(100, kSendResponse, s, m);
      s->transfer.session = s;
      OfferReceivedFile(m, s);
    } else {
      const char* text;
      int length;
      CallerText(m, &text, &length);
      ShowCallRow(s, text, length);
    }
  }

  if (request) {
    RingOrAnswer(m, s);
    return;
  }
  bool waiting = s->txState == kTxInviteSent || s->txState == kTxAwaitResponse;
  if (code == 100) {
    if (!(s->txState == kTxInviteSent || s->state != kInvite)) return;
  } else if (code == 180 || code == 181 || code == 183) {
    if (s->state == kInvite && !waiting) return;
    bool noPeerPort = s->peerRtpPort == 0 && appConfig.natip[0];
    if (IsVoice(s) && (!MediaActive(s) || noPeerPort)) RequestTone(kToneRingback);
  } else if (code == 200) {
    if (s->flags & kSessionConnected) {
      s->peerSsrc = 0;
      SendSessionMessage(kAck, kSendRequest, s, nullptr);
      return;
    }
    if (s->state == kInvite && !waiting) return;
    TakeConfirmingAnswer(m, s);
    s->flags |= kSessionConnected;
    s->txState = kTxNone;
    s->state = kAck;
    s->retransmitsLeft = 0;
    SendSessionMessage(kAck, kSendRequest, s, nullptr);
    if (s->rtpSocket <= 0 && s->kind == kSessionCall) {
      StartRequest(kBye, s);
      return;
    }
    if (IsVoice(s)) {
      const SipToken& rate = m->callRate;
      int n = rate.length > 6 ? rate.length - 2 : rate.length;
      Ui().ShowCallStatus(s, rate.text, n, kCallConnected);
      RequestTone(kToneStop);
    }
    return;
  } else {
    return;
  }
  // 100 and 18x: the INVITE is heard; no more retransmissions.
  s->state = kInvite;
  s->retransmitsLeft = 0;
  s->txState = kTxAwaitResponse;
  TakeRemoteTarget(m, s);
}

void HandleByeOrCancel(const SipMessage* m, CallSession* s) {
  bool request = m->kind & kSipRequest;
  int code = m->statusCode.value;
  if (request) {
    // Our 200 went out first: the caller will ACK it and end the call with a
    // BYE, so the CANCEL changes nothing.
    if (m->method == kCancel && !s->outgoing && (s->flags & kSessionConnected) && !s->endTime) {
      SendCanned(200, m, nullptr);
      return;
    }
    std::atomic_ref<int>(s->mediaActive).store(0);
    if (s->endTime) {
      SendSessionMessage(200, kSendResponse, s, m);
      return;
    }
    engine.toneStopTime = LaterMs(2000);
    SendSessionMessage(200, kSendResponse, s, m);
    if (m->method == kCancel) {
      // The 487 is repeated until the caller's ACK (or the last repeat) ends the
      // session; an end time would stop the repeats after the first send.
      s->state = 487;
      s->txState = kTxFinalRepeat;
      SendCanned(487, &s->dialog, s);
    } else {
      s->endTime = LaterMs(2000);
    }
    CloseRtpSocket(s);
    if (IsVoice(s)) {
      RemoveCallRow(s);
      Ui().OnRingState(-1);
      RequestTone(kToneBusy);
      if (m->method == kCancel) PostCallLogLine(11, "Missed call", m, s);
    }
    return;
  }
  if (code != 200) return;
  if (s->state != m->cseqMethod) return;
  s->txState = kTxNone;
  RequestTone(kToneStop);
  if (m->cseqMethod == kBye) {
    EndSession(kEndNormal, s);
  } else {
    if (IsVoice(s)) RemoveCallRow(s);
    std::atomic_ref<int>(s->mediaActive).store(0);
    s->endTime = LaterMs(1000);
  }
}

}  // namespace

void EndForkedAnswer(const SipMessage* m, const CallSession* call) {
  int slot = AllocSession(nullptr);
  if (slot < 0) {
    SendCanned(kCannedAck, m, nullptr);
    return;
  }
  // The other branch's dialog lives in a slot of its own (and without a call
  // row) just long enough for its BYE to be answered.
  CallSession* f = &sessions[slot];
  f->kind = kSessionCall;
  f->outgoing = 1;
  PoolAppend(f->pool, f->localTag, call->localTag.text, call->localTag.length);
  PoolAppend(f->pool, f->localUri, call->localUri.text, call->localUri.length);
  PoolAppend(f->pool, f->localAddress, call->localAddress.text, call->localAddress.length);
  PoolAppend(f->pool, f->requestUri, call->requestUri.text, call->requestUri.length);
  f->localPort = call->localPort;
  f->peerIp = m->sourceIp;
  f->peerSipPort = ntohs(m->sourcePort);
  CopyIntoDialog(m, f);
  f->dialog.sourceIp = m->sourceIp;
  f->dialog.sourcePort = m->sourcePort;
  f->flags = kSessionConnected;
  f->state = kAck;
  SendSessionMessage(kAck, kSendRequest, f, nullptr);
  StartRequest(kBye, f);
}

void HandleCallMessage(const SipMessage* m, CallSession* s) {
  bool request = m->kind & kSipRequest;
  int code = m->statusCode.value;

  if ((appConfig.dnd || appConfig.curstatus) && request && m->method == kInvite && !MediaActive(s)) {
    SendCanned(appConfig.dnd ? 480 : appConfig.curstatus, m, nullptr);
    EndSession(kEndQuiet, s);
    PostCallLogLine(11, "Missed call", m, nullptr);
    return;
  }
  if (request && m->recordRouteCount > 0) {
    s->peerIp = m->sourceIp;
    s->peerSipPort = ntohs(m->sourcePort);
  }
  PostPlainBody(m, s);

  if (m->method == kInfo || m->cseqMethod == kInfo) {
    if (request) SendCanned(200, m, nullptr);
    HandleSdpBody(m, s);
    return;
  }
  if (request && m->method == kInvite && s->state >= 300 && s->txState == kTxFinalRepeat)
    SendCanned(s->state, m, nullptr);

  if (!request && code >= 300) {
    if (s->state == kInvite && (s->txState == kTxInviteSent || s->txState == kTxAwaitResponse)) {
      engine.toneStopTime = LaterMs(1500);
      if (IsVoice(s)) {
        Ui().OnRingState(-1);
        RequestTone(kToneBusy);
      }
    }
    if (code != 481) {
      // Only a final response to an INVITE is acknowledged.
      if (m->cseqMethod == kInvite) SendCanned(kCannedAck, m, s);
      bool quietMethod = m->cseqMethod == kAck || m->cseqMethod == kBye || m->cseqMethod == kCancel;
      if (!s->endTime && !quietMethod && code != 487) PostCallLogLine(m->reason.length, m->reason.text, m, s);
      if (s->state == kInfo) return;
    }
    EndSession(kEndNormal, s);
    return;
  }

  if (m->cseqMethod == kInvite && (s->endTime || (s->state & (kBye | kCancel)))) {
    TakeRemoteTarget(m, s);
    if (s->state & (kInvite | kCancel)) {
      if (!request && code == 200 && s->outgoing) {
        // An answer that crossed our CANCEL: the dialog exists, so it is
        // acknowledged before it is ended.
        TakeConfirmingAnswer(m, s);
        SendSessionMessage(kAck, kSendRequest, s, nullptr);
        StartRequest(kBye, s);
      } else if (!request && code >= 100 && code <= 200) {
        StartRequest(kBye, s);
      } else if (s->txState == kTxInviteSent)
        StartRequest(kCancel, s);
    }
    if (s->state == kAck) StartRequest(kBye, s);
    return;
  }

  switch (m->cseqMethod) {
    case kInvite:
      HandleInvitePart(m, s);
      break;
    case kAck:
      if (s->state >= 300 && s->txState == kTxFinalRepeat) {
        EndSession(kEndNormal, s);
      } else if (s->txState == kTxFinalRepeat) {
        if ((s->flags & kSessionMediaAfterAck) && !TokenEqualsSlice(m->to.tag, s->localTag)) break;
        s->state = 0;
        s->txState = kTxNone;
        s->retransmitsLeft = 0;
        s->peerIp = m->sourceIp;
        s->peerSipPort = ntohs(m->sourcePort);
        if (s->flags & kSessionMediaAfterAck) {
          s->flags &= ~kSessionMediaAfterAck;
          if (!MediaRunning(s)) StartMedia(s);
        }
      }
      break;
    case kBye:
    case kCancel:
      HandleByeOrCancel(m, s);
      break;
    case kUpdate:
      if (request) {
        if (HandleSdpBody(m, s) < 0) break;
        RefreshRemoteTarget(m, s);
        SendSessionMessage(200, kSendResponse, s, m);
      }
      break;
    default:
      HandleSdpBody(m, s);
      break;
  }
}

}  // namespace zolu
