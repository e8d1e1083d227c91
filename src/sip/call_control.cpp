// The user's side of calls: dialling, answering, hanging up, and starting the
// client transaction of a session.
#include "sip/call_control.h"

#include <arpa/inet.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "media/media_start.h"
#include "media/tone_request.h"
#include "messaging/conversation.h"
#include "messaging/file_offer.h"
#include "messaging/file_transfer.h"
#include "sip/composer.h"
#include "sip/registration.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

bool SliceEquals(const Slice& s, const char* text, int length) {
  return s.length == length && std::memcmp(s.text, text, static_cast<size_t>(length)) == 0;
}

// Shares the slice's text instead of copying it, so the text must live as long as the token.
void SetToken(SipToken& token, const Slice& slice) {
  token.length = slice.length;
  token.text = slice.text;
}

// Stores a text as a session slice; an earlier value of the slice is simply left
// in the pool (pools are emptied only with their owner).
void Keep(CallSession* s, Slice& slice, const char* text, int length) { PoolAppend(s->pool, slice, text, length); }

// A peer with a private address is shown the local address even behind NAT, and so is everyone
// while no public address is configured.
bool PublicAddressUsable(uint32_t peerIp) {
  return (engine.netFlags & kNetBehindNat) && !IsPrivateAddress(peerIp) && appConfig.natip[0];
}

int ShowDialError(int code) {
  if (code == -1)
    Ui().ShowMessage(nullptr, "Enter phone number", "Info", 0);
  else
    Ui().ShowMessage(nullptr, "Invalid phone number", "Error", 0);
  return 0;
}

void BuildLocalUri(CallSession* s, int method) {
  char uri[300];
  const char* user = appConfig.phoneNr[0] ? appConfig.phoneNr : appConfig.loginname[0] ? appConfig.loginname : nullptr;
  int n = std::snprintf(uri, sizeof uri, "sip:");
  if (user)
    n += std::snprintf(uri + n, sizeof uri - n, "%s@", user);
  else
    n += std::snprintf(uri + n, sizeof uri - n, "%.*s@", engine.localUserName.length, engine.localUserName.text);
  if (method == kRegister || IsRegistered())
    n += std::snprintf(uri + n, sizeof uri - n, "%s", engine.registrarHost);
  else if (s->localPort != 5060)
    n += std::snprintf(uri + n, sizeof uri - n, "%.*s:%u", s->localAddress.length, s->localAddress.text,
                       static_cast<unsigned>(s->localPort));
  else
    n += std::snprintf(uri + n, sizeof uri - n, "%.*s", s->localAddress.length, s->localAddress.text);
  if (n >= static_cast<int>(sizeof uri)) n = sizeof uri - 1;
  Keep(s, s->localUri, uri, n);
}

// Ends a just-allocated session before anything was sent.
void* DropNew(CallSession* s) {
  Guard lock(sessionLock);
  EndSession(kEndQuiet, s);
  return nullptr;
}

}  // namespace

// A pointer that ValidSession rejects leaves the selection as it was, so this cannot be used to
// clear it.
void SelectSession(CallSession* session) {
  if (CallSession* s = ValidSession(session)) engine.selectedSession = s;
}

void ChooseLocalAddress(CallSession* s) {
  if (PublicAddressUsable(s->peerIp)) {
    Keep(s, s->localAddress, appConfig.natip, static_cast<int>(std::strlen(appConfig.natip)));
    s->localPort = engine.publicPort ? engine.publicPort : engine.sipPort;
  } else {
    s->localAddress = engine.localIpText;
    s->localPort = engine.sipPort;
  }
}

// Sets the session up for the method, arms its timers and sends the request. Dial and HangUp hold
// sessionLock around it. Returns -1 for a method it does not start, before anything is sent.
int StartRequest(int method, CallSession* s) {
  switch (method) {
    case kInvite:
      s->txState = kTxInviteSent;
      if (s->kind == kSessionFileTransfer)
        s->transfer.session = s;
      else
        ShowCallRow(s, s->target.text, s->target.length);
      if (s->rtpSocket <= 0) OpenRtpSocket(s);
      NewLocalTag(s);
      break;
    case kMessage:
      NewLocalTag(s);
      break;
    case kRegister:
      // Remembered because Dial sends later requests to this address while the phone is
      // registered.
      engine.registrarIp = s->peerIp;
      engine.registrarPort = static_cast<uint16_t>(s->peerSipPort);
      break;
    case kBye:
    case kCancel:
      std::atomic_ref<int>(s->mediaActive).store(0);
      CloseRtpSocket(s);
      // Nothing was exchanged with a peer yet, so there is no dialog to end and the session is
      // closed without sending.
      if (s->dialog.callId.length == 0 && s->state == 0 && s->txState == 0) {
        EndSession(kEndNormal, s);
        return 0;
      }
      s->txState = kTxAwaitResponse;
      break;
    default:
      return -1;
  }

  // The address is chosen first because BuildLocalUri reads it. An existing Call-ID and local URI
  // are kept, so a repeated REGISTER goes on under the same Call-ID.
  if (method == kInvite || method == kMessage || method == kRegister) {
    s->outgoing = 1;
    if (method != kInvite) s->txState = kTxAwaitResponse;
    ChooseLocalAddress(s);
    if (s->dialog.callId.length == 0) NewCallId(s);
    if (s->localUri.length == 0) BuildLocalUri(s, method);
  }

  // The state holds the method in progress; the receive side compares answers with it.
  s->state = method;
  // A session that already has an end time is on its way out and keeps the timers it has.
  if (!s->endTime) {
    switch (method) {
      case kBye:
      case kCancel:
      case kMessage:
        s->retransmitsLeft = 4;
        s->deadline = LaterMs(10000);
        break;
      case kInvite:
        s->retransmitsLeft = 6;
        s->deadline = LaterMs(6000);
        break;
      case kRegister:
        if (engine.registrationFlags & kRegLoggingOut) {
          s->retransmitsLeft = 3;
          s->deadline = LaterMs(3000);
        } else {
          s->retransmitsLeft = 10;
          s->deadline = LaterMs(60000);
        }
        break;
    }
  }
  SendSessionMessage(method, kSendRequest, s, nullptr);
  return 0;
}

// Information flows one way or the other. A used record supplies the address and Call-ID before
// the request starts; an empty one is filled afterwards from what StartRequest chose, so the next
// message continues the same conversation.
int StartRequestInChat(int method, CallSession* s, ConversationRecord* c) {
  bool cached = c->kind != kConversationEmpty;
  if (cached) {
    if (method == kMessage) {
      // For a received conversation, route 2 answers to the source address and another positive
      // route to the direct one; otherwise the reply-to address is used.
      if (c->route > 0 && c->kind == kConversationReceived && (c->sourceAddr || c->directAddr)) {
        if (c->route == 2) {
          s->peerIp = c->sourceAddr;
          s->peerSipPort = static_cast<int>(c->sourcePort);
        } else {
          s->peerIp = c->directAddr;
          s->peerSipPort = static_cast<int>(c->directPort);
        }
      } else {
        s->peerIp = c->replyToAddr;
        s->peerSipPort = static_cast<int>(c->replyToPort);
      }
      if (c->callId.length) {
        // The Call-ID is stored in the session's own pool. If that fails, the token stays empty
        // and StartRequest makes a new one.
        Slice id{};
        if (PoolAppend(s->pool, id, c->callId.text, static_cast<int>(c->callId.length)) == 0)
          SetToken(s->dialog.callId, id);
      }
    }
    // Must come before the next line: To keeps the address that was dialled, while the request
    // goes to the peer's contact.
    SetToken(s->dialog.to.uri.whole, s->requestUri);
    if (c->contactUri.length) Keep(s, s->requestUri, c->contactUri.text, static_cast<int>(c->contactUri.length));
  }
  int r = StartRequest(method, s);
  if (!cached) {
    c->replyToAddr = s->peerIp;
    c->replyToPort = static_cast<uint32_t>(s->peerSipPort);
    SetRecordText(c->callId, s->dialog.callId.text, s->dialog.callId.length);
    SetRecordText(c->peerUri, s->requestUri.text, s->requestUri.length);
    c->kind = kConversationStarted;
  }
  return r;
}

// Turns the typed text into a session and starts its request. Besides addresses it takes the
// commands "unG:" and "reG:", and the prefix "dc:" for a direct call. Returns null when nothing
// was started, for instance when the same target is already being called.
void* Dial(const char* text, int kind, ConversationRecord* conversation, void* extra) {
  bool direct = false;
  char normal[300];
  const char* raw = text ? text : "";

  if (std::strcmp(raw, "unG:") == 0) {
    // The flags change before StartRequest, which reads them to pick the shorter log-out timers.
    // Without a REGISTER session the code goes on and builds a new one to the registrar.
    engine.registrationFlags |= kRegLoggingOut;
    engine.registrationFlags &= ~(kRegLoggingIn | kRegFirstLogin);
    {
      Guard lock(sessionLock);
      if (CallSession* r = FindSessionByState(kRegister)) {
        StartRequest(kRegister, r);
        return r;
      }
    }
    raw = engine.registrarHost;
    kind = kDialRegister;
  } else if (std::strncmp(raw, "reG:", 4) == 0) {
    {
      Guard lock(sessionLock);
      if (CallSession* r = FindSessionByState(kRegister)) {
        engine.registrationFlags |= kRegLoggingIn;
        StartRequest(kRegister, r);
        return r;
      }
    }
    raw = engine.registrarHost;
    kind = kDialRegister;
  }

  const char* toNormalise = raw;
  // The prefix is cut from the URI only; the session's target keeps it, as the duplicate check
  // compares the raw text.
  if (std::strncmp(raw, "dc:", 3) == 0) {
    direct = true;
    toNormalise = raw + 3;
  }
  // Four bytes stay free in front for "sip:", and the limit of 160 leaves 136 behind the text for
  // a domain. So "bob" becomes "sip:bob" without being moved, and n grows from 3 to 7.
  int n = NormaliseDialText(toNormalise, normal + 4, static_cast<int>(sizeof normal) - 140);
  if (n < 0) {
    ShowDialError(n);
    return nullptr;
  }
  char* uri = normal + 4;
  if (strncasecmp(uri, "sip:", 4) != 0) {
    std::memcpy(normal, "sip:", 4);
    uri = normal;
    n += 4;
  }
  const char* afterSip = uri + 4;
  int rawLength = static_cast<int>(std::strlen(raw));

  CallSession* s = nullptr;
  {
    // The duplicate check and the allocation share one lock, so two threads dialling the same
    // target cannot both get a session.
    Guard lock(sessionLock);
    if (kind == kDialCall || kind == kDialCallAlt) {
      for (CallSession& o : sessions)
        if (o.inUse && !o.endTime && SliceEquals(o.target, raw, rawLength)) return nullptr;
    }
    int slot = AllocSession(nullptr);
    if (slot < 0) return nullptr;
    s = &sessions[slot];
    if (kind == kDialRegister)
      Keep(s, s->target, engine.registrarHost, static_cast<int>(std::strlen(engine.registrarHost)));
    else
      Keep(s, s->target, raw, rawLength);
  }

  // A loopback call: the phone's own address and RTP port become the peer's, and media starts
  // without any SIP message. The socket must be open first, since its port is copied.
  if (strcasecmp(afterSip, "test") == 0) {
    OpenRtpSocket(s);
    s->peerRtpPort = s->rtpPort;
    s->peerMediaPort = s->rtpPort;
    s->peerMediaIp = engine.localIp;
    s->peerRtpIp = engine.localIp;
    s->peerIp = engine.localIp;
    ShowCallRow(s, s->target.text, s->target.length);
    StartMedia(s);
    return s;
  }

  int method = kInvite;
  if (kind != kDialRegister) std::snprintf(appConfig.edbox, sizeof appConfig.edbox, "%.128s", raw);
  if (kind == kDialMessage) {
    if (!conversation || !conversation->text) return DropNew(s);
    s->chatContext = extra;
    s->encodingMarker = static_cast<int>(conversation->encodingMarker);
    Keep(s, s->messageText, conversation->text, static_cast<int>(conversation->textLength));
    method = kMessage;
  } else if (kind == kDialFile) {
    if (PrepareFileOffer(s, static_cast<const char*>(extra)) < 0) return DropNew(s);
  } else if (kind == kDialRegister) {
    method = kRegister;
  }

  bool loggingOut = engine.registrationFlags & kRegLoggingOut;
  // While registered, requests go through the registrar. This also sets the port, which normally
  // makes ResolveTarget below unnecessary.
  if (!direct && IsRegistered() && !loggingOut) {
    s->peerIp = engine.registrarIp;
    s->peerSipPort = engine.registrarPort;
  }
  if (method == kRegister) {
    if (!loggingOut) engine.registrationFlags |= IsRegistered() ? kRegLoggingIn : kRegFirstLogin;
    // afterSip points into normal, so source and destination do not overlap even when the text
    // came from registrarHost.
    std::snprintf(engine.registrarHost, sizeof engine.registrarHost, "%s", afterSip);
  }
  // The registrar setting is always a host, even one without dots.
  if (method != kRegister && IsPhoneNumber(afterSip, static_cast<int>(std::strlen(afterSip)))) {
    // A bare number needs a host: 100 becomes sip:100@ followed by the registrar while registered,
    // else by the configured domain.
    const char* domain = IsRegistered() ? engine.registrarHost : appConfig.sipDomain;
    n += std::snprintf(uri + n, sizeof normal - (uri - normal) - n, "@%s", domain);
    s->viaDomain = 1;
  }
  if (s->peerSipPort == 0) {
    int r = ResolveTarget(uri, s);
    if (r < 0) {
      if (r == -2)
        Ui().ShowMessage(nullptr, "Please check your networking configuration (DNS)\n or host name", "Error", 0);
      else
        Ui().ShowMessage(nullptr, "Invalid phone number", "Error", 0);
      return DropNew(s);
    }
  }
  Keep(s, s->requestUri, uri, n);
  {
    // Taken only now, so a slow name lookup in ResolveTarget does not hold up other users of the
    // session table.
    Guard lock(sessionLock);
    if (conversation)
      StartRequestInChat(method, s, conversation);
    else
      StartRequest(method, s);
  }
  // Callers that send a file get the transfer inside the session, not the session itself.
  if (kind == kDialFile) return &s->transfer;
  return s;
}

// Answers a ringing call if there is one to answer, else dials. Empty text with the same pointer
// as session and context asks for that very session; a session that is not ringing falls through
// to dialling.
void* AnswerOrDial(const char* text, int kind, CallSession* session, void* context) {
  bool emptyText = !text || !*text;
  if ((kind != kDialFile && engine.selectedSession) || (emptyText && session && session == context)) {
    Guard lock(sessionLock);
    CallSession* s = session ? ValidSession(session) : engine.selectedSession;
    if (s && s->inUse && s->txState == kTxRinging && (kind == kDialCall || kind == kDialCallAlt)) {
      engine.selectedSession = nullptr;
      Ui().OnRingStopped();
      RequestTone(kToneStop);
      // The 200 is repeated until the caller's ACK clears this state or the repeats run out.
      s->state = 200;
      s->txState = kTxFinalRepeat;
      s->retransmitsLeft = 5;
      s->deadline = LaterMs(5000);
      s->flags |= kSessionConnected;
      SendSessionMessage(200, kSendResponse, s, &s->dialog);
      if (s->kind != kSessionFileTransfer) Ui().ShowCallStatus(s, nullptr, 0, kCallConnected);
      if (!std::atomic_ref<int>(s->mediaRunning).load()) {
        if (s->kind == kSessionFileTransfer)
          StartFileReceiver(s);
        else
          StartMedia(s);
      }
      return s;
    }
  }
  if (engine.activeSessions < kSessionSlots) {
    ConversationRecord* conversation = kind == kDialMessage || kind == kDialFile ? static_cast<ConversationRecord*>(context) : nullptr;
    // For a file, session is really the text PrepareFileOffer receives and context the
    // conversation. For a message, context serves as both the conversation and the chat context.
    return Dial(text, kind, conversation, kind == kDialFile ? static_cast<void*>(session) : context);
  }
  Ui().ShowMessage(nullptr, "All sessions are busy", nullptr, 0);
  return nullptr;
}

// Picks the ending by how far the call got: BYE once connected, CANCEL for our own unanswered
// call, 603 for an incoming one, and a plain discard when no INVITE was stored.
void HangUp(CallSession* session) {
  CallSession* s = ValidSession(session);
  if (!s) return;
  if (engine.selectedSession == s) engine.selectedSession = nullptr;
  Guard lock(sessionLock);
  // These sessions are not calls; their transactions end by themselves.
  if (s->state == kOptions || s->state == kRegister || s->state == kMessage) return;
  RemoveCallRow(s);
  if (!s->inUse || s->endTime) return;
  // A BYE already on its way ends the session with its answer or its time-out;
  // a second hang-up (a transfer thread finishing after a cancel) adds nothing.
  if (s->state == kBye) return;
  if (s->flags & kSessionConnected) {
    StartRequest(kBye, s);
    return;
  }
  if (s->outgoing) {
    StartRequest(kCancel, s);
  } else if (s->dialog.callId.length && s->dialog.kind) {
    // Set before sending, because the receive side ends the session on an ACK only with a state of
    // 300 or more and a final response being repeated.
    s->state = 603;
    s->txState = kTxFinalRepeat;
    SendCanned(603, &s->dialog, s);
  } else {
    EndSession(kEndDiscard, s);
  }
  RequestTone(kToneStop);
}

}  // namespace zolu
