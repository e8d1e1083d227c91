// Parser speed on three typical messages, ours against libre's sip_msg_decode on
// the same bytes in the same run. Prints ns per message and, last, the INVITE
// ratio "parse_ratio_vs_libre=X" (median over alternating rounds of libre ns / our ns).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sip/sip_parser.h"

#ifdef ZOLU_BENCH_LIBRE
#include <re.h>
#endif

namespace {

// Puts a CR before each LF, so that the messages below can be written with a bare \n. An input
// that already held \r\n would come out as \r\r\n.
std::string Crlf(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

// The body is converted before it is measured, because Content-Length must count the added CRs:
// "v=0\n" is 4 characters here but 5 bytes in the message. The headers must end in a newline and
// carry no Content-Length of their own. An empty body gives a length of 0 and just the blank line.
std::string WithBody(const char* headers, const char* body) {
  std::string b = Crlf(body);
  return Crlf(headers) + "Content-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b;
}

const char* const kInviteHeaders =
    "INVITE sip:bob@192.168.1.50:5062;transport=udp SIP/2.0\n"
    "Via: SIP/2.0/UDP 192.168.1.20:5060;branch=z9hG4bK1c8cfa1b4a2ec6fd;rport\n"
    "Via: SIP/2.0/UDP 10.20.30.40:5060;received=10.20.30.40;branch=z9hG4bK.7d6e5f4a3b\n"
    "Record-Route: <sip:10.20.30.1;lr=on;ftag=a3f9b5f4d2c4e2d2>\n"
    "Max-Forwards: 69\n"
    "From: \"Alice Example\" <sip:alice@example.org>;tag=a3f9b5f4d2c4e2d2\n"
    "To: \"Bob\" <sip:bob@example.org>\n"
    "Call-ID: 6b3c2d61f0a4e3a1b2c3d4e5f6a7b8c9@192.168.1.20\n"
    "CSeq: 20315 INVITE\n"
    "Contact: <sip:alice@192.168.1.20:5060;transport=udp>;expires=3600\n"
    "Allow: INVITE,ACK,BYE,CANCEL,OPTIONS,NOTIFY,REFER,INFO,MESSAGE,UPDATE\n"
    "Supported: replaces,norefersub\n"
    "User-Agent: baresip v1.0.0 (x86_64/linux)\n"
    "Content-Type: application/sdp\n";
const char* const kInviteBody =
    "v=0\n"
    "o=- 1859417232 3268290768 IN IP4 192.168.1.20\n"
    "s=-\n"
    "c=IN IP4 192.168.1.20\n"
    "t=0 0\n"
    "m=audio 10000 RTP/AVP 0 8 3 101\n"
    "b=AS:64\n"
    "a=rtpmap:0 PCMU/8000\n"
    "a=rtpmap:8 PCMA/8000\n"
    "a=rtpmap:3 GSM/8000\n"
    "a=rtpmap:101 telephone-event/8000\n"
    "a=fmtp:101 0-15\n"
    "a=ptime:20\n"
    "a=sendrecv\n"
    "a=ssrc:3142187453 cname:b1e5c2a3-7f0d-4e9b-9a1c-5d2f3e4a6b7c\n";

const char* const k401 =
    "SIP/2.0 401 Unauthorized\n"
    "Via: SIP/2.0/UDP 192.168.1.20:5060;rport=61234;branch=z9hG4bK.9f3a2c1d;received=203.0.113.7\n"
    "From: <sip:alice@example.org>;tag=1928301774\n"
    "To: <sip:alice@example.org>;tag=b27e1a1d33761e85846fc98f5f3a7e58.0a0b\n"
    "Call-ID: a84b4c76e66710@192.168.1.20\n"
    "CSeq: 3 REGISTER\n"
    "WWW-Authenticate: Digest realm=\"example.org\", nonce=\"X+oMV1/qC8aFpc0Vf6KyQYvHZpL8s6U5\", qop=\"auth\", "
    "algorithm=MD5\n"
    "Server: kamailio (5.6.3 (x86_64/linux))\n";

const char* const k200 =
    "SIP/2.0 200 OK\n"
    "Via: SIP/2.0/UDP 192.168.1.20:5060;rport=5060;received=192.168.1.20;branch=z9hG4bK1c8cfa1b4a2ec6fd\n"
    "Record-Route: <sip:10.20.30.1;lr=on;ftag=a3f9b5f4d2c4e2d2>\n"
    "From: \"Alice Example\" <sip:alice@example.org>;tag=a3f9b5f4d2c4e2d2\n"
    "To: \"Bob\" <sip:bob@example.org>;tag=8321234356\n"
    "Call-ID: 6b3c2d61f0a4e3a1b2c3d4e5f6a7b8c9@192.168.1.20\n"
    "CSeq: 20315 INVITE\n"
    "Contact: <sip:bob@192.168.1.50:5062>\n"
    "Server: baresip v1.0.0 (x86_64/linux)\n";

using Clock = std::chrono::steady_clock;

// Reads the clock only before and after the whole batch, so the cost of the two reads is spread
// over all the iterations.
template <typename Fn>
double NsPerCall(Fn&& fn, int iterations) {
  auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) fn();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations;
}

// Sorts its own copy, so the caller's order is kept. {3, 1, 2} gives 2, and {1, 2, 3, 10} gives (2
// + 3) / 2 = 2.5. An empty list gives 0, which is what the libre figures become when the library
// is not built in.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Being volatile, it forces each parse result to be stored, so the compiler cannot drop the calls.
volatile int g_sink;

struct Figures {
  double parse = 0;
  double loadAndParse = 0;
  double libre = 0;
  double ratio = 0;  // median of the per-round ratios libre / ours (with copy)
};

// The parsers take turns round by round, so that a busy moment of the machine
// falls on both alike; each figure is the median over the rounds, and the
// ratio the median of the ratios measured within one round.
Figures Measure(const char* label, const std::string& text) {
  using namespace zolu;
  // One record serves all calls of Measure, and each call loads its own message over the previous
  // one.
  static SipMessage message;
  Figures f;
  const int iterations = 2000;
  // An odd number of rounds makes the median one measured value, the 51st after sorting, rather
  // than a mean of two.
  const int rounds = 101;
  // A trial run before the timing, because a rejected message would give a meaningless figure. It
  // only prints a warning, and the measurement goes on.
  if (LoadSipDatagram(&message, text.data(), static_cast<int>(text.size()), 0, 0) < 0 ||
      ParseSipMessage(&message) != 0) {
    fprintf(stderr, "%s: our parser rejects the message\n", label);
  }
  // Parses the record loaded above over and over without loading it again, so this figure holds
  // parsing alone. The next lambda adds the copy of the datagram.
  auto ours = [&] { g_sink = ParseSipMessage(&message); };
  auto oursWithCopy = [&] {
    LoadSipDatagram(&message, text.data(), static_cast<int>(text.size()), 0, 0);
    g_sink = ParseSipMessage(&message);
  };
#ifdef ZOLU_BENCH_LIBRE
  struct mbuf* mb = mbuf_alloc(text.size());
  mbuf_write_mem(mb, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  struct sip_msg* check = nullptr;
  // Writing leaves the buffer position at the end, so it has to go back to 0 before every decode.
  mbuf_set_pos(mb, 0);
  if (sip_msg_decode(&check, mb) != 0) fprintf(stderr, "%s: libre rejects the message\n", label);
  // The pointer is still null if decoding failed, and mem_deref accepts that.
  mem_deref(check);
  auto libre = [&] {
    struct sip_msg* msg = nullptr;
    mbuf_set_pos(mb, 0);
    g_sink = sip_msg_decode(&msg, mb);
    // The decoder allocates a new message each time, so the release belongs to libre's cost and is
    // timed with it.
    mem_deref(msg);
  };
#endif
  std::vector<double> parse, withCopy, theirs, ratios;
  for (int round = 0; round < rounds; ++round) {
    // Which one goes first alternates too.
    bool libreFirst = round % 2;
    // Holds libre's time for this round, whichever side of our two measurements it was taken on.
    double l = 0;
#ifdef ZOLU_BENCH_LIBRE
    if (libreFirst) l = NsPerCall(libre, iterations);
#endif
    parse.push_back(NsPerCall(ours, iterations));
    double c = NsPerCall(oursWithCopy, iterations);
    withCopy.push_back(c);
#ifdef ZOLU_BENCH_LIBRE
    if (!libreFirst) l = NsPerCall(libre, iterations);
    theirs.push_back(l);
    // Divides by our time with the copy, not by the parse alone. With 3000 ns for libre and 1500
    // ns for ours the ratio is 2.00, so a value above 1 means ours is faster.
    ratios.push_back(l / c);
#else
    (void)libreFirst;
    (void)l;
#endif
  }
#ifdef ZOLU_BENCH_LIBRE
  // All batches use this buffer, so it is released only after the last round.
  mem_deref(mb);
#endif
  f.parse = Median(parse);
  f.loadAndParse = Median(withCopy);
  f.libre = Median(theirs);
  // The median of the ratios can differ from the ratio of the two medians printed beside it.
  f.ratio = Median(ratios);
  printf("%-28s %5zu bytes  ours %7.1f ns (with copy %7.1f ns)  libre %8.1f ns  ratio %.2f\n", label, text.size(),
         f.parse, f.loadAndParse, f.libre, f.ratio);
  return f;
}

}  // namespace

int main() {
#ifdef ZOLU_BENCH_LIBRE
  // The library is initialised before any of its buffers or messages are made, and closed after
  // the last Measure has released its own.
  if (libre_init() != 0) {
    fprintf(stderr, "libre_init failed\n");
    return 1;
  }
#else
  printf("libre not found: only our figures\n");
#endif
  // Only the INVITE figures are kept, for the closing ratio line; the other two calls just print
  // theirs.
  Figures invite = Measure("INVITE with SDP", WithBody(kInviteHeaders, kInviteBody));
  Measure("401 to REGISTER", WithBody(k401, ""));
  Measure("200 OK to INVITE", WithBody(k200, ""));
#ifdef ZOLU_BENCH_LIBRE
  libre_close();
  // The ratio counts our copy into the record, which libre's mbuf does not need.
  printf("parse_ratio_vs_libre=%.2f\n", invite.ratio);
#endif
  return 0;
}
