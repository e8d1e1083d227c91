// Requests of a session: INVITE, ACK, BYE, CANCEL, REGISTER and MESSAGE.
#include <cstring>

#include "engine/phone_engine.h"
#include "sip/compose_lines.h"
#include "sip/composer.h"
#include "sip/digest.h"
#include "sip/method_names.h"
#include "storage/app_config.h"

namespace zolu {

namespace {

constexpr char kRegisterAllow[] = "Allow: INVITE,ACK,CANCEL,OPTIONS,MESSAGE,BYE,INFO\r\n";

// Everything an Authorization line needs, worked out before the request is
// written so that a challenge that cannot be answered leaves the session as it was.
struct Credentials {
  const DigestFields* challenge;
  bool proxy;
  DigestClientValues client;
  char ha1[kDigestHexLength + 1];
  char response[kDigestHexLength + 1];
};

// A value written back into our Authorization line must not end that line.
bool OneLine(const SipToken& t) {
  for (int i = 0; i < t.length; ++i)
    if (t.text[i] == '\r' || t.text[i] == '\n' || t.text[i] == 0) return false;
  return true;
}

int PrepareCredentials(int method, const SipMessage* message, const SipToken& uri, Credentials* c) {
  if (!message || !appConfig.loginname[0] || !appConfig.pwd[0]) return -1;
  c->proxy = message->statusCode.value == 407;
  c->challenge = c->proxy ? &message->proxyAuthenticate : &message->wwwAuthenticate;
  const DigestFields& ch = *c->challenge;
  if (!OneLine(ch.realm) || !OneLine(ch.nonce) || !OneLine(ch.opaque) || !OneLine(ch.algorithm)) return -2;
  if (PrepareDigestClient(*c->challenge, &c->client) < 0) return -2;
  if (!ComputeHa1(appConfig.loginname, appConfig.pwd, *c->challenge, c->client, c->ha1)) return -2;
  // With auth-int the body is hashed once it is written; this first answer over
  // an empty body only proves that the challenge can be answered at all.
  static const char kEmptyBodyHash[] = "d41d8cd98f00b204e9800998ecf8427e";
  if (!ComputeResponse(c->ha1, *c->challenge, method, uri.text, uri.length, kEmptyBodyHash, c->client,
                       c->response))
    return -2;
  return 0;
}

// Writes the Authorization line; *responseAt is where its 32 response characters are.
void PutCredentials(LineWriter& w, const Credentials& c, const SipToken& uri, int* responseAt) {
  const DigestFields& ch = *c.challenge;
  w.Put(c.proxy ? "Proxy-Authorization: " : "Authorization: ");
  w.Put("Digest username=\"");
  w.Put(appConfig.loginname);
  w.Put("\", realm=\"");
  w.Put(ch.realm);
  w.Put("\", nonce=\"");
  w.Put(ch.nonce);
  w.Put("\", uri=\"");
  w.Put(uri);
  w.Put("\", response=\"");
  *responseAt = w.length;
  w.Put(c.response, kDigestHexLength);
  w.Put("\"");
  if (ch.present & kDigestAlgorithm) {
    w.Put(", algorithm=");
    w.Put(ch.algorithm);
  }
  if (ch.present & kDigestOpaque) {
    w.Put(", opaque=\"");
    w.Put(ch.opaque);
    w.Put("\"");
  }
  if (c.client.qop != kQopNone) {
    w.Put(c.client.qop == kQopAuthInt ? ", qop=auth-int, nc=" : ", qop=auth, nc=");
    w.Put(c.client.nc, 8);
  }
  if (c.client.cnonceLength > 0) {
    w.Put(", cnonce=\"");
    w.Put(c.client.cnonce, c.client.cnonceLength);
    w.Put("\"");
  }
  w.Crlf();
}

// auth-int covers the body: write it behind the header part as it will be sent,
// hash it and patch the response in place.
int PatchBodyHash(CallSession* s, int method, Credentials& c, const SipToken& uri, int headerLength,
                  int responseAt) {
  int kind = BodyKindFor(method, kSendRequest, s, nullptr);
  int part = ComposeBody(s, nullptr, kind, headerLength, kSendBufferSize - headerLength);
  if (part < 0) return -3;
  const char* start = s->sendBuffer + headerLength;
  const char* body = nullptr;
  for (int i = 0; i + 4 <= part; ++i) {
    if (std::memcmp(start + i, "\r\n\r\n", 4) == 0) {
      body = start + i + 4;
      break;
    }
  }
  if (!body) return -3;
  const char* parts[1] = {body};
  int lengths[1] = {static_cast<int>(start + part - body)};
  char entityHash[kDigestHexLength + 1];
  if (!Md5Hex(parts, lengths, 1, entityHash)) return -2;
  if (!ComputeResponse(c.ha1, *c.challenge, method, uri.text, uri.length, entityHash, c.client, c.response))
    return -2;
  std::memcpy(s->sendBuffer + responseAt, c.response, kDigestHexLength);
  return 0;
}

void PutOutgoingFromTo(LineWriter& w, const CallSession& s, int method, const SipToken& requestUri) {
  const SipMessage& d = s.dialog;
  w.Put("From: ");
  PutDisplayName(w, appConfig.fromname);
  w.Put(" <");
  w.Put(s.localUri);
  w.Put(">");
  if (s.localTag.length > 0) {
    w.Put(";tag=");
    w.Put(s.localTag);
  }
  w.Crlf();
  bool bareUri = method == kCancel || (d.to.tag.length == 0 && method != kRegister) || d.to.line.length == 0;
  if (method == kRegister) {
    w.Put("To: ");
    PutDisplayName(w, appConfig.fromname);
    w.Put(" <");
    w.Put(s.localUri);
    w.Put(">\r\n");
  } else if (bareUri) {
    w.Put("To: <");
    if (d.to.uri.whole.length > 0)
      w.Put(d.to.uri.whole);
    else
      w.Put(requestUri);
    w.Put(">\r\n");
  } else {
    w.Line(d.to.line);
  }
}

void PutIncomingFromTo(LineWriter& w, const CallSession& s) {
  const SipMessage& d = s.dialog;
  w.Put("From: <");
  w.Put(d.to.uri.whole);
  w.Put(">");
  if (s.localTag.length > 0) {
    w.Put(";tag=");
    w.Put(s.localTag);
  }
  w.Put("\r\nTo: <");
  w.Put(d.from.uri.whole);
  w.Put(">");
  if (d.from.tag.length > 0) {
    w.Put(";tag=");
    w.Put(d.from.tag);
  }
  w.Crlf();
}

}  // namespace

int ComposeRequest(int method, int withCredentials, CallSession* s, const SipMessage* challenge) {
  int nameLength = 0;
  const char* name = RequestMethodName(method, &nameLength);
  if (!s || !name) return -3;
  SipMessage& d = s->dialog;

  // The remote target, once a response named one; a CANCEL follows its INVITE.
  SipToken uri{};
  if (d.contactCount > 0 && method != kCancel) {
    uri = d.contact[0].uri.whole;
  } else {
    uri.text = s->requestUri.text;
    uri.length = s->requestUri.length;
  }

  Credentials credentials{};
  if (withCredentials) {
    int r = PrepareCredentials(method, challenge, uri, &credentials);
    if (r < 0) return r;
  }

  if (d.callId.length == 0) NewCallId(s);

  uint32_t number;
  if (method == kAck || method == kCancel) {
    number = d.cseqNumber.value ? static_cast<uint32_t>(d.cseqNumber.value) : engine.cseq;
  } else {
    number = ++engine.cseq;
    if (method == kInvite) d.cseqNumber.value = static_cast<int>(number);
    s->requestCseq = number;
  }

  LineWriter w(s->sendBuffer, kSendBufferSize);
  w.Put(name, nameLength);
  w.Put(" ", 1);
  w.Put(uri);
  w.Put(" SIP/2.0\r\n");
  if (method == kRegister) w.Put(kRegisterAllow);
  w.Put("Via: SIP/2.0/UDP ");
  w.Put(s->localAddress);
  PutPortSuffix(w, SessionPort(*s));
  PutBranch(w, d.callId, number, method == kAck);
  w.Put(kAskRport);
  w.Put("\r\nCSeq: ");
  w.PutNumber(number);
  w.Put(" ", 1);
  w.Put(name, nameLength);
  w.Crlf();
  if (s->outgoing)
    PutOutgoingFromTo(w, *s, method, uri);
  else
    PutIncomingFromTo(w, *s);
  w.Put("Call-ID: ");
  w.Put(d.callId);
  w.Crlf();
  w.Put(kUserAgentLine);
  if (method != kRegister) w.Put("Max-Forwards: 10\r\n");
  // The route set runs from this phone outwards: a response lists it from the
  // callee back, so an outgoing session reverses it.
  if (method != kCancel) PutRouteList(w, "Route: ", d, s->outgoing != 0);
  if (method == kInvite || method == kRegister || method == kMessage) {
    PutContactLine(w, *s);
    if (method == kRegister) {
      w.Put(";expires=");
      w.PutNumber((engine.registrationFlags & kRegLoggingOut) ? 0 : appConfig.expires);
    }
    w.Crlf();
  }
  int responseAt = -1;
  if (withCredentials) PutCredentials(w, credentials, uri, &responseAt);

  if (w.full) {
    s->sendLength = 0;  // never resend a half-written request
    return -3;
  }
  if (withCredentials && credentials.client.qop == kQopAuthInt) {
    int r = PatchBodyHash(s, method, credentials, uri, w.length, responseAt);
    if (r < 0) {
      s->sendLength = 0;
      return r;
    }
  }
  return w.length;
}

}  // namespace zolu
