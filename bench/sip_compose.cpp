// Cost of composing the messages the phone sends most: the 200 OK with SDP that
// answers an INVITE through two proxies, and a REGISTER answering a qop=auth
// challenge (MD5 three times plus the nonce count).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/phone_engine.h"
#include "sip/composer.h"
#include "sip/sip_parser.h"
#include "storage/app_config.h"
#include "storage/codec_list.h"

namespace {

using namespace zolu;

// Three Via and two Record-Route lines have to be carried into the 200 OK. There is no SDP in the
// request, so the answer's body cannot be built from an offer.
constexpr char kInvite[] =
    "INVITE sip:alice@127.0.0.1 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.3:5060;branch=z9hG4bK-p2\r\n"
    "Via: SIP/2.0/UDP 127.0.0.2:5060;branch=z9hG4bK-p1\r\n"
    "Via: SIP/2.0/UDP 127.0.0.5:5070;branch=z9hG4bK-ua;rport\r\n"
    "Record-Route: <sip:127.0.0.3;lr>\r\n"
    "Record-Route: <sip:127.0.0.2;lr>\r\n"
    "From: \"Bob Smith\" <sip:bob@zolu.test>;tag=bob-1\r\n"
    "To: <sip:alice@zolu.test>\r\n"
    "Call-ID: 7f3e-call@127.0.0.5\r\n"
    "CSeq: 12 INVITE\r\n"
    "Contact: <sip:bob@127.0.0.5:5070>\r\n"
    "Content-Length: 0\r\n\r\n";

void Setup(CallSession& s) {
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  static const char kAddress[] = "127.0.0.1";
  // A Slice is built from a length and a pointer, so the text is static and outlives this call.
  s.localAddress = Slice{9, kAddress};
  s.localPort = 5060;
  std::strcpy(appConfig.fromname, "Alice");
  std::strcpy(appConfig.loginname, "alice");
  std::strcpy(appConfig.pwd, "s3cret");
  appConfig.expires = 3600;
  // The benchmark library may call a benchmark function several times; without the reset each call
  // would append the six payload types again.
  engine.codecList.count = 0;
  for (int p : {3, 120, 0, 8, 13, 101}) CodecListAppend(engine.codecList, p);
}

// The request is loaded and parsed once, before the loop, so only composing is timed.
void BM_OkWithSdp(benchmark::State& state) {
  static SipMessage request;
  LoadSipDatagram(&request, kInvite, static_cast<int>(sizeof kInvite - 1), 0x0100007f, 0);
  ParseSipMessage(&request);
  CallSession& s = sessions[0];
  Setup(s);
  static const char kTag[] = "k3y9";
  s.localTag = Slice{4, kTag};
  for (auto _ : state) {
    // The header length returned here is where the body starts, and the body gets what is left of
    // the send buffer.
    int header = ComposeResponse(200, &s, &request);
    int body = ComposeBody(&s, &request, kBodySdp, header, kSendBufferSize - header);
    benchmark::DoNotOptimize(header + body);
  }
}
BENCHMARK(BM_OkWithSdp);

// Uses its own slot, so the session set up by BM_OkWithSdp is not disturbed.
void BM_RegisterWithCredentials(benchmark::State& state) {
  CallSession& s = sessions[1];
  Setup(s);
  static const char kUri[] = "sip:alice@zolu.test";
  static const char kRegistrar[] = "sip:zolu.test";
  s.outgoing = 1;
  s.localUri = Slice{static_cast<int>(sizeof kUri - 1), kUri};
  s.requestUri = Slice{static_cast<int>(sizeof kRegistrar - 1), kRegistrar};
  SipMessage challenge{};
  challenge.statusCode.value = 401;
  DigestFields& d = challenge.wwwAuthenticate;
  // The first number is the text length without the terminating zero: 9 for zolu.test, 10 for the
  // nonce, 4 for auth.
  d.realm = SipToken{9, "zolu.test", {0}, 0, 0};
  d.nonce = SipToken{10, "47a3f6b2c1", {0}, 0, 0};
  d.qop = SipToken{4, "auth", {0}, 0, 0};
  // The bits name exactly the three fields filled in above.
  d.present = kDigestRealm | kDigestNonce | kDigestQop;
  for (auto _ : state) {
    int header = ComposeRequest(kRegister, 1, &s, &challenge);
    int body = ComposeBody(&s, nullptr, kBodyNone, header, kSendBufferSize - header);
    benchmark::DoNotOptimize(header + body);
  }
}
BENCHMARK(BM_RegisterWithCredentials);

}  // namespace

BENCHMARK_MAIN();
