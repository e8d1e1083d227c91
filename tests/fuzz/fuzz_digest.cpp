// Any challenge a registrar or proxy can send, carried in a 401 or 407 to our
// REGISTER, through to the Authorization line of the REGISTER sent again: the
// line is one line, inside the send buffer, with a 32-digit response.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/phone_engine.h"
#include "sip/composer.h"
#include "sip/digest.h"
#include "sip/sip_parser.h"
#include "storage/app_config.h"

namespace {

using namespace zolu;

Slice Text(const char* text) { return Slice{static_cast<int>(std::strlen(text)), text}; }

int FixedCnonce(char* out, int capacity) {
  if (capacity < 9) return -1;
  std::memcpy(out, "0a4f113b", 9);
  return 8;
}

void Prepare(CallSession* s) {
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->inUse = 1;
  s->outgoing = 1;
  s->state = kRegister;
  s->localUri = Text("sip:alice@zolu.test");
  s->requestUri = Text("sip:zolu.test");
  s->localAddress = Text("127.0.0.1");
  s->localPort = 5060;
  s->peerSipPort = 5060;
  static const char kCallId[] = "Rg7Hk2Lm9Q";
  s->dialog.callId.text = kCallId;
  s->dialog.callId.length = 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    engine.sipPort = 5060;
    engine.localIpText = Text("127.0.0.1");
    engine.localIp = 0x0100007f;
    engine.clockSeconds = 1;
    std::strcpy(appConfig.fromname, "Alice");
    std::strcpy(appConfig.loginname, "alice");
    std::strcpy(appConfig.pwd, "s3cret");
    appConfig.expires = 3600;
    SetCnonceSource(FixedCnonce);
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 2000) return 0;
  const bool proxy = data[0] & 1;
  std::string text = std::string(proxy ? "SIP/2.0 407 Proxy Authentication Required\r\n" : "SIP/2.0 401 Unauthorized\r\n") +
                     "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK-1\r\n"
                     "From: <sip:alice@zolu.test>;tag=f1\r\nTo: <sip:alice@zolu.test>;tag=t1\r\n"
                     "Call-ID: Rg7Hk2Lm9Q\r\nCSeq: 41 REGISTER\r\n" +
                     (proxy ? "Proxy-Authenticate: " : "WWW-Authenticate: ") +
                     std::string(reinterpret_cast<const char*>(data) + 1, size - 1) + "\r\nContent-Length: 0\r\n\r\n";
  static SipMessage* m = new SipMessage();
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  if (LoadSipDatagram(m, text.data(), static_cast<int>(text.size()), 0x0100007f, 0xC413) < 0) return 0;
  ParseSipMessage(m);

  static CallSession* s = new CallSession();
  Prepare(s);
  engine.cseq = 41;
  std::memset(s->sendBuffer, 0, sizeof s->sendBuffer);
  int header = ComposeRequest(kRegister, 1, s, m);
  if (header < 0) return 0;
  if (header >= static_cast<int>(sizeof s->sendBuffer)) std::abort();
  const char* name = proxy ? "\r\nProxy-Authorization: Digest " : "\r\nAuthorization: Digest ";
  const char* line = std::strstr(s->sendBuffer, name);
  if (!line) std::abort();
  line += 2;
  const char* end = std::strstr(line, "\r\n");
  if (!end) std::abort();
  // A bare CR or LF inside the line would start a header of the challenger's choosing.
  for (const char* p = line; p < end; ++p)
    if (*p == '\r' || *p == '\n' || *p == 0) std::abort();
  // The challenge's quoted values come first; ours follow the uri we put in.
  const char* uri = std::strstr(line, "\", uri=\"sip:zolu.test\", response=\"");
  if (!uri || uri > end) std::abort();
  const char* response = uri + std::strlen("\", uri=\"sip:zolu.test\", response=\"");
  for (int i = 0; i < kDigestHexLength; ++i)
    if (!std::strchr("0123456789abcdef", response[i])) std::abort();
  if (response[kDigestHexLength] != '"') std::abort();
  return 0;
}
