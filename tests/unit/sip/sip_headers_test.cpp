// The header parsers, as tables of header text -> fields or report.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sip_parse_support.h"

namespace zolu::test {
namespace {

// A request with enough tokens around the headers under test; it has no From,
// To or Contact of its own.
std::string Request(const std::string& headers) {
  // The fixed part already fills via[0] and sets Call-ID, CSeq and Max-Forwards, so a Via under
  // test lands in via[1], and a CSeq under test comes second and replaces the first. The headers
  // argument has to bring its own CR LF after the last header, since it is joined directly to
  // Content-Length. The body stays empty to match the 0 there.
  return "OPTIONS sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5061;branch=z9hG4bK-h\r\n"
         "Call-ID: headers@127.0.0.1\r\nCSeq: 9 OPTIONS\r\nMax-Forwards: 70\r\n" +
         headers + "Content-Length: 0\r\n\r\n";
}

// One row of a table for RunClean: the header text goes through Request, and check gets the parsed
// message. The title becomes the trace text, so a failed expectation inside a lambda can be tied
// to its row.
struct HeaderCase {
  const char* title;
  std::string headers;
  std::function<void(const SipMessage&)> check;
};

// Parses each row afresh and treats a report of whatever severity as a failure, so the rows must
// be input that the parser accepts in silence; input that draws a report belongs in
// EveryHeaderReport. The bounds are plain pointers with end one past the last row, which lets
// tables of different sizes share this function.
void RunClean(const HeaderCase* begin, const HeaderCase* end) {
  for (const HeaderCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->title);
    Parsed p = Parse(Request(c->headers));
    // ADD_FAILURE does not return, so the result and the fields are still checked after an
    // unexpected report.
    for (const Report& r : p.reports) ADD_FAILURE() << "report: " << r.text;
    EXPECT_EQ(p.result, 0);
    // An ASSERT inside check leaves that lambda alone; the loop goes on with the next row.
    c->check(*p.message);
  }
}

// Where a URI ends depends on the brackets: inside them it runs to the '>', parameters included,
// while without them it stops at the first ';' and the rest belongs to the header. A missing
// display name or tag is a slice of length 0, not a report.
TEST(SipHeaders, AddressFields) {
  const HeaderCase cases[] = {
      {"angle brackets, tag",
       "From: <sip:alice@127.0.0.1:5061>;tag=a1\r\n",
       [](const SipMessage& m) {
         EXPECT_EQ(Text(m.from.line), "From: <sip:alice@127.0.0.1:5061>;tag=a1");
         EXPECT_EQ(m.from.displayName.length, 0);
         EXPECT_EQ(Text(m.from.uri.whole), "sip:alice@127.0.0.1:5061");
         // The slice remembers the character that ended it, here the '>' that is not part of its
         // text.
         EXPECT_EQ(m.from.uri.whole.endDelim, '>');
         EXPECT_EQ(Text(m.from.uri.user), "alice");
         EXPECT_EQ(Text(m.from.uri.host), "127.0.0.1");
         EXPECT_EQ(m.from.uri.host.value, 0x0100007f);
         EXPECT_EQ(m.from.uri.port.value, 5061);
         EXPECT_EQ(Text(m.from.tag), "a1");
       }},
      {"two-word display name",
       "To: Bob Smith <sip:bob@example.org>;tag=77\r\n",
       [](const SipMessage& m) {
         EXPECT_EQ(Text(m.to.displayName), "Bob Smith");
         EXPECT_EQ(Text(m.to.uri.whole), "sip:bob@example.org");
         // A host name is not resolved: value stays 0.
         EXPECT_EQ(m.to.uri.host.value, 0);
         // No port was written, so value takes the default 5060 while length stays 0. The length
         // is what tells this default from a 5060 in the text.
         EXPECT_EQ(m.to.uri.port.value, 5060);
         EXPECT_EQ(m.to.uri.port.length, 0);
         EXPECT_EQ(Text(m.to.tag), "77");
       }},
      {"quoted display name, line keeps the closing bracket",
       "From: \"Alice, A.\" <sip:alice@127.0.0.1>\r\n",
       [](const SipMessage& m) {
         // The quotes are dropped, and the comma between them does not end the name.
         EXPECT_EQ(Text(m.from.displayName), "Alice, A.");
         EXPECT_EQ(Text(m.from.line), "From: \"Alice, A.\" <sip:alice@127.0.0.1>");
         EXPECT_EQ(m.from.tag.length, 0);
       }},
      {"no brackets, no user, parameters",
       "To: sip:127.0.0.1:5070;transport=udp;tag=x9\r\n",
       [](const SipMessage& m) {
         // Without brackets ";transport=udp" counts as a header parameter, so the URI ends at
         // 5070, and the tag must still be found behind a parameter that is passed over.
         EXPECT_EQ(Text(m.to.uri.whole), "sip:127.0.0.1:5070");
         // With no '@' the text after "sip:" is the host, so user has to stay empty.
         EXPECT_EQ(m.to.uri.user.length, 0);
         EXPECT_EQ(Text(m.to.uri.host), "127.0.0.1");
         EXPECT_EQ(m.to.uri.port.value, 5070);
         EXPECT_EQ(Text(m.to.tag), "x9");
       }},
      {"no brackets at the end of the header",
       "To: sip:bob@10.1.2.3\r\n",
       [](const SipMessage& m) {
         EXPECT_EQ(Text(m.to.uri.whole), "sip:bob@10.1.2.3");
         EXPECT_EQ(m.to.uri.host.value, 0x0302010a);
         EXPECT_EQ(Text(m.to.line), "To: sip:bob@10.1.2.3");
       }},
      {"sips and a host name that is no dotted quad",
       "From: <sips:carol@1.example.com>;tag=t\r\n",
       [](const SipMessage& m) {
         // A leading digit is not enough to take the host for an address; all four parts have to
         // be numbers, or value stays 0.
         EXPECT_EQ(Text(m.from.uri.host), "1.example.com");
         EXPECT_EQ(m.from.uri.host.value, 0);
       }},
      {"tel URI: its number is the user",
       "From: \"Reception\" <tel:+37167000000;phone-context=+371>;tag=tl\r\n",
       [](const SipMessage& m) {
         EXPECT_EQ(Text(m.from.displayName), "Reception");
         // The brackets keep phone-context in the URI, while user ends at the first ';', so whole
         // and user stop at different places.
         EXPECT_EQ(Text(m.from.uri.whole), "tel:+37167000000;phone-context=+371");
         EXPECT_EQ(Text(m.from.uri.user), "+37167000000");
         EXPECT_EQ(m.from.uri.host.length, 0);
         EXPECT_EQ(Text(m.from.tag), "tl");
       }},
      {"tel URI without brackets",
       "To: tel:5550123;tag=t2\r\n",
       [](const SipMessage& m) {
         // The same ';' after an unbracketed number starts the header parameters, so t2 is the tag
         // of the header and no part of the URI.
         EXPECT_EQ(Text(m.to.uri.whole), "tel:5550123");
         EXPECT_EQ(Text(m.to.uri.user), "5550123");
         EXPECT_EQ(m.to.uri.host.length, 0);
         EXPECT_EQ(m.to.uri.host.value, 0);
         EXPECT_EQ(Text(m.to.tag), "t2");
       }},
      {"space before the closing bracket",
       "To: <sip:bob@127.0.0.1 >;tag=s\r\n",
       [](const SipMessage& m) {
         // The space is cut from the URI but does not hide the '>', so the parameters behind the
         // bracket are still read.
         EXPECT_EQ(Text(m.to.uri.whole), "sip:bob@127.0.0.1");
         EXPECT_EQ(Text(m.to.tag), "s");
       }},
  };
  RunClean(std::begin(cases), std::end(cases));
}

// The port is read with C number prefixes: 0x13C4 is 4096 + 768 + 192 + 4 = 5060, and 012 is 8 + 2
// = 10, so a leading zero changes the result. When a parameter is repeated, the first value stays.
TEST(SipHeaders, ViaFields) {
  const HeaderCase cases[] = {
      {"port, branch, received, rport with value",
       "Via: SIP/2.0/UDP 192.168.1.20:5062;branch=z9hG4bK.9f;received=203.0.113.7;rport=5062\r\n",
       [](const SipMessage& m) {
         // Index 0 belongs to the Via of Request, so the header under test is entry 1 and the
         // count is 2.
         const ViaEntry& v = m.via[1];
         EXPECT_EQ(m.viaCount, 2);
         EXPECT_EQ(Text(v.version), "2.0");
         EXPECT_EQ(Text(v.transport), "UDP");
         EXPECT_EQ(Text(v.host), "192.168.1.20");
         EXPECT_EQ(v.port.value, 5062);
         EXPECT_EQ(Text(v.branch), "z9hG4bK.9f");
         EXPECT_EQ(Text(v.received), "203.0.113.7");
         EXPECT_EQ(v.rport.value, 5062);
         // Comparing the whole mask also catches a bit set for a parameter that was not sent.
         EXPECT_EQ(v.present, kViaBranch | kViaReceived | kViaRport);
         EXPECT_EQ(Text(v.line), "Via: SIP/2.0/UDP 192.168.1.20:5062;branch=z9hG4bK.9f;received=203.0.113.7;rport=5062");
       }},
      {"rport without value, no port",
       "Via: SIP/2.0/TCP example.org;rport;branch=z9hG4bK2\r\n",
       [](const SipMessage& m) {
         const ViaEntry& v = m.via[1];
         EXPECT_EQ(Text(v.transport), "TCP");
         EXPECT_EQ(v.port.value, 5060);
         // A bare rport, with which a client asks for the port to be filled in, sets no bit and
         // leaves the slice empty. kViaRport therefore stands for an rport that has a value.
         EXPECT_EQ(v.present, kViaBranch);
         EXPECT_EQ(v.rport.length, 0);
       }},
      {"hexadecimal port",
       "Via: SIP/2.0/UDP 10.0.0.1:0x13C4;branch=b\r\n",
       [](const SipMessage& m) { EXPECT_EQ(m.via[1].port.value, 5060); }},
      {"octal port",
       "Via: SIP/2.0/UDP 10.0.0.1:012;branch=b\r\n",
       [](const SipMessage& m) { EXPECT_EQ(m.via[1].port.value, 10); }},
      {"second branch ignored",
       "Via: SIP/2.0/UDP 10.0.0.1;branch=first;branch=second\r\n",
       [](const SipMessage& m) { EXPECT_EQ(Text(m.via[1].branch), "first"); }},
      {"comma-separated values stay one entry",
       "Via: SIP/2.0/UDP 10.0.0.1;branch=one, SIP/2.0/UDP 10.0.0.2;branch=two;received=1.2.3.4\r\n",
       [](const SipMessage& m) {
         EXPECT_EQ(m.viaCount, 2);
         EXPECT_EQ(Text(m.via[1].host), "10.0.0.1");
         EXPECT_EQ(Text(m.via[1].branch), "one");
         EXPECT_EQ(Text(m.via[1].received), "1.2.3.4");
       }},
  };
  RunClean(std::begin(cases), std::end(cases));
}

TEST(SipHeaders, ContactFields) {
  const HeaderCase cases[] = {
      {"q and expires",
       "Contact: \"Bob\" <sip:bob@127.0.0.1:5062;transport=udp>;q=0.7;expires=3600\r\n",
       [](const SipMessage& m) {
         ASSERT_EQ(m.contactCount, 1);
         const ContactEntry& c = m.contact[0];
         EXPECT_EQ(Text(c.displayName), "Bob");
         // The transport parameter stays in the URI because it stands inside the brackets, and the
         // port is still split off as 5062; q and expires come after the '>' and belong to the
         // contact.
         EXPECT_EQ(Text(c.uri.whole), "sip:bob@127.0.0.1:5062;transport=udp");
         EXPECT_EQ(c.uri.port.value, 5062);
         EXPECT_FLOAT_EQ(c.q.q, 0.7f);
         EXPECT_EQ(Text(c.q), "0.7");
         EXPECT_EQ(c.expires.value, 3600);
         EXPECT_EQ(c.present, kContactDisplayName | kContactUri | kContactQ | kContactExpires);
         EXPECT_EQ(Text(c.line), "Contact: \"Bob\" <sip:bob@127.0.0.1:5062;transport=udp>;q=0.7;expires=3600");
       }},
      {"q of 1.5 is accepted",
       "Contact: <sip:a@127.0.0.1>;q=1.5\r\n",
       [](const SipMessage& m) {
         // The accepted range goes beyond the 1.0 of the SIP grammar: 1.5 and 2 pass here, while
         // EveryHeaderReport has 2.5 and -0.1 refused. A tighter limit would break these rows.
         EXPECT_FLOAT_EQ(m.contact[0].q.q, 1.5f);
         EXPECT_EQ(m.contact[0].present, kContactUri | kContactQ);
       }},
      {"q of 2 is accepted",
       "Contact: <sip:a@127.0.0.1>;q=2\r\n",
       [](const SipMessage& m) { EXPECT_FLOAT_EQ(m.contact[0].q.q, 2.0f); }},
      {"no brackets",
       "Contact: sip:sipp@127.0.0.1:5061\r\n",
       [](const SipMessage& m) {
         ASSERT_EQ(m.contactCount, 1);
         EXPECT_EQ(Text(m.contact[0].uri.whole), "sip:sipp@127.0.0.1:5061");
         EXPECT_EQ(m.contact[0].uri.port.value, 5061);
       }},
      {"two contacts in one header, line only in the first",
       "Contact: <sip:a@10.0.0.1>;expires=60, \"Second\" <sip:b@10.0.0.2:5070>;q=0.1\r\n",
       [](const SipMessage& m) {
         ASSERT_EQ(m.contactCount, 2);
         EXPECT_EQ(Text(m.contact[0].uri.host), "10.0.0.1");
         EXPECT_EQ(m.contact[0].expires.value, 60);
         EXPECT_EQ(m.contact[0].present, kContactUri | kContactExpires);
         EXPECT_EQ(Text(m.contact[1].displayName), "Second");
         EXPECT_EQ(m.contact[1].uri.port.value, 5070);
         EXPECT_NEAR(m.contact[1].q.q, 0.1f, 1e-6);
         // The header text is stored once, with the first contact of the header. For a later
         // contact, the line has to be looked up in an earlier entry.
         EXPECT_EQ(m.contact[1].line.length, 0);
         EXPECT_GT(m.contact[0].line.length, 0);
       }},
      {"mailto",
       "Contact: <mailto:bob@example.org>\r\n",
       [](const SipMessage& m) {
         ASSERT_EQ(m.contactCount, 1);
         EXPECT_EQ(Text(m.contact[0].mailto), "mailto:bob@example.org");
         // A mailto address has its own slice but sets the same kContactUri bit as a SIP address,
         // so the bit alone does not tell the two apart.
         EXPECT_EQ(m.contact[0].present, kContactUri);
       }},
      {"star counts no contact",
       "Contact: *\r\n",
       [](const SipMessage& m) {
         // The star stores its line in contact[0] and leaves the count at 0. A reader who wants to
         // know about the star has to look at that line, not at the count.
         EXPECT_EQ(m.contactCount, 0);
         EXPECT_EQ(Text(m.contact[0].line), "Contact: *");
       }},
      {"sixth contact overwrites the scratch place",
       "Contact: <sip:c1@h1.org>, <sip:c2@h2.org>, <sip:c3@h3.org>\r\n"
       "Contact: <sip:c4@h4.org>, <sip:c5@h5.org>\r\nContact: <sip:c6@h6.org>\r\nContact: <sip:c7@h7.org>\r\n",
       [](const SipMessage& m) {
         // c1 to c5 fill places 0 to 4 and the count stops at 5. c6 then goes to place 5 and c7 is
         // written over it, so the array needs one entry more than the count can reach.
         EXPECT_EQ(m.contactCount, 5);
         EXPECT_EQ(Text(m.contact[3].uri.user), "c4");
         EXPECT_EQ(Text(m.contact[3].line), "Contact: <sip:c4@h4.org>, <sip:c5@h5.org>");
         EXPECT_EQ(Text(m.contact[4].uri.user), "c5");
         EXPECT_EQ(Text(m.contact[5].uri.user), "c7");
       }},
  };
  RunClean(std::begin(cases), std::end(cases));
}

TEST(SipHeaders, RecordRouteLists) {
  const HeaderCase cases[] = {
      {"two routes in one header and one in the next",
       "Record-Route: <sip:127.0.0.1;lr=on;ftag=a3f9>, <sip:127.0.0.2:5070;r2=on;lr>\r\n"
       "Record-Route: \"edge\" <sip:proxy.example.org;lr>\r\n",
       [](const SipMessage& m) {
         // Routes from successive headers continue one list in the order of the text: places 0 and
         // 1 come from the first header and place 2 from the next.
         ASSERT_EQ(m.recordRouteCount, 3);
         EXPECT_EQ(Text(m.recordRoute[0].line),
                   "Record-Route: <sip:127.0.0.1;lr=on;ftag=a3f9>, <sip:127.0.0.2:5070;r2=on;lr>");
         // The parameters inside the brackets stay with the URI, so a route set built from this
         // slice keeps its lr.
         EXPECT_EQ(Text(m.recordRoute[0].uri.whole), "sip:127.0.0.1;lr=on;ftag=a3f9");
         EXPECT_EQ(m.recordRoute[0].uri.host.value, 0x0100007f);
         EXPECT_EQ(m.recordRoute[1].line.length, 0);
         EXPECT_EQ(Text(m.recordRoute[1].uri.host), "127.0.0.2");
         EXPECT_EQ(m.recordRoute[1].uri.port.value, 5070);
         EXPECT_EQ(Text(m.recordRoute[2].displayName), "edge");
         EXPECT_EQ(Text(m.recordRoute[2].uri.host), "proxy.example.org");
         EXPECT_EQ(Text(m.recordRoute[2].line), "Record-Route: \"edge\" <sip:proxy.example.org;lr>");
       }},
      {"seven routes: five kept, the last in the scratch place",
       "Record-Route: <sip:r1.org;lr>,<sip:r2.org;lr>,<sip:r3.org;lr>,<sip:r4.org;lr>\r\n"
       "Record-Route: <sip:r5.org;lr>,<sip:r6.org;lr>,<sip:r7.org;lr>\r\n",
       [](const SipMessage& m) {
         // The first header fills places 0 to 3. From the second, r5 takes the last counted place,
         // r6 goes to place 5 and r7 replaces it there.
         EXPECT_EQ(m.recordRouteCount, 5);
         EXPECT_EQ(Text(m.recordRoute[4].uri.host), "r5.org");
         EXPECT_EQ(Text(m.recordRoute[5].uri.host), "r7.org");
       }},
  };
  RunClean(std::begin(cases), std::end(cases));
}

// Up to ten digits are converted and the value is 32 bits wide: 4294967297 is 2^32 + 1 and ends up
// as 1. Eleven digits are refused by length, as the Max-Forwards row of EveryHeaderReport shows.
TEST(SipHeaders, ValueAndNumberFields) {
  const HeaderCase cases[] = {
      {"numbers",
       "Expires: 3600\r\nCall-Rate: 0.05 EUR/min\r\n",
       [](const SipMessage& m) {
         EXPECT_EQ(m.expires.value, 3600);
         // The 70 comes from Request, not from the row.
         EXPECT_EQ(m.maxForwards.value, 70);
         EXPECT_EQ(Text(m.callRate), "0.05 EUR/min");
         EXPECT_EQ(Text(m.callId), "headers@127.0.0.1");
       }},
      {"ten digits wrap without a check",
       "Expires: 4294967297\r\n",
       [](const SipMessage& m) { EXPECT_EQ(m.expires.value, 1); }},
      {"CSeq",
       "CSeq: 4711 register\r\n",
       [](const SipMessage& m) {
         // This CSeq follows the one in Request, so 4711 shows that the later header replaces "9
         // OPTIONS". The method matches in lower case here, whereas the request line reports
         // "invite" as unknown.
         EXPECT_EQ(Text(m.cseqLine), "CSeq: 4711 register");
         EXPECT_EQ(Text(m.cseqNumber), "4711");
         EXPECT_EQ(m.cseqNumber.value, 4711);
         EXPECT_EQ(m.cseqMethod, kRegister);
       }},
      {"content types",
       "Content-Type: Application/SDP;charset=x\r\n",
       [](const SipMessage& m) {
         EXPECT_EQ(m.contentTypeCode, 5);
         // The subtype keeps its case and ends before the ';', while the line keeps the charset
         // parameter too. The main type matches whatever its case.
         EXPECT_EQ(Text(m.contentSubtype), "SDP");
         EXPECT_EQ(Text(m.contentTypeLine), "Content-Type: Application/SDP;charset=x");
       }},
      {"unknown content type",
       "Content-Type: font/woff\r\n",
       [](const SipMessage& m) {
         // An unlisted type is not an error: the code is 0, the subtype is still filled, and
         // RunClean would fail on a report.
         EXPECT_EQ(m.contentTypeCode, 0);
         EXPECT_EQ(Text(m.contentSubtype), "woff");
       }},
  };
  RunClean(std::begin(cases), std::end(cases));

  // The codes start at 1, which leaves 0 for an unknown type. The made-up subtype x shows that the
  // code depends on the main type alone.
  const std::pair<const char*, int> types[] = {{"text", 1},  {"image", 2},   {"audio", 3},     {"video", 4},
                                               {"application", 5}, {"message", 6}, {"multipart", 7}};
  for (auto [type, code] : types) {
    Parsed p = Parse(Request(std::string("Content-Type: ") + type + "/x\r\n"));
    EXPECT_EQ(p->contentTypeCode, code) << type;
  }
}

TEST(SipHeaders, DigestChallengeParameters) {
  const HeaderCase cases[] = {
      {"challenge",
       "WWW-Authenticate: Digest realm=\"asterisk\", nonce=\"1a2b3c4d\", opaque=\"5e6f\", algorithm=MD5, "
       "qop=\"auth,auth-int\", domain=\"sip:127.0.0.1\", stale=TRUE\r\n",
       [](const SipMessage& m) {
         const DigestFields& d = m.wwwAuthenticate;
         EXPECT_EQ(Text(d.realm), "asterisk");
         EXPECT_EQ(Text(d.nonce), "1a2b3c4d");
         EXPECT_EQ(Text(d.opaque), "5e6f");
         EXPECT_EQ(Text(d.algorithm), "MD5");
         // A comma inside quotes does not end the value, so the list stays whole; the commas
         // outside separate the parameters.
         EXPECT_EQ(Text(d.qop), "auth,auth-int");
         EXPECT_EQ(Text(d.domain), "sip:127.0.0.1");
         // TRUE matches without regard to case. A value such as "maybe" is fatal, as a row of
         // EveryHeaderReport shows.
         EXPECT_EQ(d.stale, 1);
         EXPECT_EQ(d.present, kDigestRealm | kDigestNonce | kDigestOpaque | kDigestAlgorithm | kDigestQop |
                                  kDigestDomain | kDigestStale);
         // The line runs from the first letter of the header name to the last of TRUE, with no CR
         // LF behind it.
         EXPECT_EQ(d.line.text[0], 'W');
         EXPECT_EQ(d.line.text[d.line.length - 1], 'E');
       }},
      {"credentials",
       "Proxy-Authorization: Digest username=\"alice\", realm=\"r\", nonce=\"n\", uri=\"sip:bob@127.0.0.1\", "
       "response=\"6629fae49393a05397450978507c4ef1\", cnonce=\"0a4f113b\", nc=00000001, qop=auth\r\n",
       [](const SipMessage& m) {
         const DigestFields& d = m.proxyAuthorization;
         EXPECT_EQ(Text(d.username), "alice");
         EXPECT_EQ(Text(d.uri), "sip:bob@127.0.0.1");
         EXPECT_EQ(Text(d.response), "6629fae49393a05397450978507c4ef1");
         EXPECT_EQ(Text(d.cnonce), "0a4f113b");
         // nc stays text because its leading zeros count: the digest response is computed over
         // these eight characters.
         EXPECT_EQ(Text(d.nc), "00000001");
         EXPECT_EQ(Text(d.qop), "auth");
         EXPECT_EQ(d.present, kDigestUsername | kDigestRealm | kDigestNonce | kDigestUri | kDigestResponse |
                                  kDigestCnonce | kDigestNc | kDigestQop);
         // The four digest headers have separate fields, so proxy credentials must not show up as
         // Authorization.
         EXPECT_EQ(m.authorization.present, 0);
       }},
      {"stale false and the other two digest headers",
       "Proxy-Authenticate: Digest realm=\"p\", nonce=\"x\", stale=false\r\n"
       "Authorization: digest username=\"u\"\r\n",
       [](const SipMessage& m) {
         // stale=false and a missing stale both leave 0 here; the kDigestStale bit in the mask
         // tells them apart.
         EXPECT_EQ(m.proxyAuthenticate.stale, 0);
         EXPECT_EQ(m.proxyAuthenticate.present, kDigestRealm | kDigestNonce | kDigestStale);
         EXPECT_EQ(Text(m.authorization.username), "u");
       }},
  };
  RunClean(std::begin(cases), std::end(cases));
}

// Servers offer one challenge per algorithm; the first we can answer is kept
// whole, never a mix of two.
TEST(SipHeaders, TwoChallengesStayApart) {
  // Of the three challenges this one alone has qop and opaque, so anything of it left behind in a
  // kept MD5 challenge shows as a set bit. The endings 256, md5 and plain mark which challenge a
  // realm or nonce came from.
  const char* sha = "Digest realm=\"r256\", nonce=\"n256\", algorithm=SHA-256, qop=\"auth\", opaque=\"o256\"";
  const char* md5 = "Digest realm=\"rmd5\", nonce=\"nmd5\", algorithm=MD5";
  // With no algorithm given the challenge counts as MD5, so it can be answered and kept like the
  // one above.
  const char* plain = "Digest realm=\"rplain\", nonce=\"nplain\"";
  struct Case {
    const char* first;
    const char* second;
    const char* realm;
  };
  // A SHA-256 challenge gives way to a later MD5 or plain one, an MD5 challenge stays when SHA-256
  // follows, and of two that can be answered the first stays.
  const Case cases[] = {{sha, md5, "rmd5"}, {md5, sha, "rmd5"}, {sha, plain, "rplain"}, {plain, md5, "rplain"}};
  for (const char* name : {"WWW-Authenticate", "Proxy-Authenticate"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.first + " / " + c.second);
      Parsed p = Parse(Request(std::string(name) + ": " + c.first + "\r\n" + name + ": " + c.second + "\r\n"));
      const DigestFields& d = name[0] == 'W' ? p->wwwAuthenticate : p->proxyAuthenticate;
      EXPECT_EQ(Text(d.realm), c.realm);
      // Builds the matching nonce from the realm, "rmd5" to "nmd5", and so proves that both come
      // from the same challenge.
      EXPECT_EQ(Text(d.nonce), "n" + Text(d.realm).substr(1));
      EXPECT_EQ(d.present & kDigestOpaque, 0) << "nothing of the SHA-256 challenge is mixed in";
      EXPECT_EQ(d.present & kDigestQop, 0);
    }
  }
}

// A negative severity means that the parse stops at this header with -1; 0 means that it goes on
// and returns 0.
struct ReportCase {
  std::string headers;
  const char* report;
  int severity;
};

// Every report a header parser can make, with the severity it carries.
TEST(SipHeaders, EveryHeaderReport) {
  // Texts are compared whole, so doubled and trailing spaces count. The CSeq row with PRACK is the
  // one with severity 0. The Via ports fail in three ways: 506000 has six digits, 70000 has five
  // but exceeds 65535, and 50x0 is no number.
  const ReportCase cases[] = {
      {"Call-ID:\r\nX-A: a\r\n", "Error in call id", -1},
      {"Call-Rate:\r\nX-A: a\r\n", "Error in  CallRate", -1},
      {"Expires: 1 2\r\n", "Error: parseMF_EXP_CL not found:", -1},
      {"Expires: Thu, 01 Dec 2026 16:00:00 GMT\r\n", "Error: parseMF_EXP_CL not found:", -1},
      {"Max-Forwards: 12345678901\r\n", "Error in parseMF_EXP_CL (token len>10)", -1},
      {"Content-Length: -4\r\n", "Error in parseMF_EXP_CL (token starts with '-')", -1},
      {"CSeq: 1\r\n", "Error: CSeq not found:", -1},
      {"CSeq: 12345678901 INVITE\r\n", "Error in CSeq!", -1},
      {"CSeq: -1 INVITE\r\n", "Error in CSeq (token starts with '-')", -1},
      {"CSeq: 1 PRACK\r\n", "Error: CSeq method unknow!", 0},
      {"From:\r\nX-A: a\r\n", "Error: sip (from | to addr) not found:", -1},
      {"To: <mailto:bob@127.0.0.1>\r\n", "Error: sip (from|to addr) not found:", -1},
      {"To: sip:\r\n", "ERROR From to ", -1},
      {"From: <sip:a@127.0.0.1>;tag;x=1\r\n", "Error in from to =;", -1},
      {"From: <sip:a@127.0.0.1>;tag\r\n", "Error in from to =;", -1},
      {"Via:\r\nX-A: a\r\n", "Error: Via not found:", -1},
      {"Via: SIP/2.0\r\n", "Error in Via!", -1},
      {"Via: SIPS/2.0/UDP 127.0.0.1\r\n", "Error: unknown protocol!", -1},
      {"Via: SIP/2.0/UDP\r\n", "ErrorSP!", -1},
      {"Via: SIP/2.0/UDP;127.0.0.1\r\n", "ErrorSP!", -1},
      {"Via: SIP/2.0/UDP h.o\r\n", "Error: Via address not found!", -1},
      {"Via: SIP/2.0/UDP 127.0.0.1:506000\r\n", "Error in port!", -1},
      {"Via: SIP/2.0/UDP 127.0.0.1:70000\r\n", "Error in port!", -1},
      {"Via: SIP/2.0/UDP 127.0.0.1:50x0\r\n", "Error in port!", -1},
      {"Contact:\r\nX-A: a\r\n", "Error in Contact", -1},
      {"Contact: sip:\r\n", "ERROR: Contact", -1},
      {"Contact: <sip:a@127.0.0.1>;expires=-1\r\n", "Error 2 in contact:EXPIRES!", -1},
      {"Contact: <sip:a@127.0.0.1>;q=2.5\r\n", "Error 2 in contact:q!", -1},
      {"Contact: <sip:a@127.0.0.1>;q=-0.1\r\n", "Error 2 in contact:q!", -1},
      {"Content-Type: application\r\n", "Error: in contType", -1},
      {"Record-Route:\r\nX-A: a\r\n", "Error in Route 1", -1},
      {"Record-Route: <sip:a@127.0.0.1;lr>, sip:\r\n", "ERROR: parseRoutes", -1},
      {"WWW-Authenticate:\r\nX-A: a\r\n", "Error in Authorization", -1},
      {"Authorization: Basic QWxhZGRpbjpvcGVu\r\n", "Error in authorization", -1},
      {"WWW-Authenticate: Digest realm=\"r\", stale=maybe\r\n", "Error in wwwAuth:stale!", -1},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.headers);
    // The header under test comes before the Call-ID so a fatal report visibly
    // stops the header loop.
    std::string text = Request("");
    text.insert(text.find("Call-ID"), c.headers);
    Parsed p = Parse(text);
    // The report may be one of several, because a broken URI is also reported by the URI parser,
    // so the whole list is searched. The check for an empty list keeps back() from being called on
    // it.
    EXPECT_TRUE(p.Reported(c.report)) << (p.reports.empty() ? "no report" : p.reports.back().text);
    for (const Report& r : p.reports)
      if (r.text == c.report) {
        EXPECT_EQ(r.severity, c.severity);
      }
    EXPECT_EQ(p.result, c.severity < 0 ? -1 : 0);
    // The Call-ID of Request stands right behind the inserted header, so its slice is empty
    // exactly when the loop stopped there.
    EXPECT_EQ(p->callId.length == 0, c.severity < 0);
  }
}

TEST(SipHeaders, UriReportsComeBeforeTheHeaderReport) {
  std::string text = Request("");
  text.insert(text.find("Call-ID"), "To: sip:bob@127.0.0.1:\r\n");
  Parsed p = Parse(text);
  // One URI that ends in ':' without a port gives two reports, the cause from the URI parser first
  // and then the one of the To header.
  ASSERT_EQ(p.reports.size(), 2u);
  EXPECT_EQ(p.reports[0].text, "ERROR: parseSipUri!");
  EXPECT_EQ(p.reports[1].text, "ERROR From to ");
  EXPECT_EQ(p.reports[1].severity, -1);
  // What was parsed before the failure stays.
  EXPECT_EQ(Text(p->to.line), "To: sip:bob@127.0.0.1");  // the line ends with its last token
}

// A port that no socket can have fails the URI, as a missing one does; the
// redirect and dialog code would otherwise send to it.
TEST(SipHeaders, UriPortOutsideThePortRangeFailsTheUri) {
  // 65535 and 65536 lie on either side of the limit. 5062127 starts with a usable port, so it
  // would pass if the digits were cut short. The value column is read for valid rows alone.
  const struct {
    const char* port;
    bool valid;
    int value;
  } cases[] = {{"5062", true, 5062}, {"65535", true, 65535}, {"65536", false, 0},
               {"5062127", false, 0}, {"99999999999", false, 0}, {"-5", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    Parsed p = Parse(Request(std::string("Contact: <sip:bob@10.0.0.7:") + c.port + ">;q=0.5\r\n"));
    EXPECT_EQ(p.result, c.valid ? 0 : -1);
    EXPECT_EQ(p.Reported("ERROR: parseSipUri!"), !c.valid);
    if (c.valid) {
      ASSERT_EQ(p->contactCount, 1);
      EXPECT_EQ(p->contact[0].uri.port.value, c.value);
    }
  }
}

TEST(SipHeaders, ContactWithoutClosingBracketInsideItsHeader) {
  // There is a '>' further on, but in the next header, so the search has to stop at the end of the
  // Contact. With no '>' behind the '<' at all the parser gives no report; see
  // UnclosedAngleBracketGivesUpSilently.
  std::string text = Request("Contact: <sip:a@127.0.0.1\r\nX-Later: b>\r\n");
  Parsed p = Parse(text);
  ASSERT_EQ(p.reports.size(), 2u);
  EXPECT_EQ(p.reports[0].text, "ERROR: parseSipUri '>' not found!");
  EXPECT_EQ(p.reports[1].text, "ERROR: Contact");
  EXPECT_EQ(p.result, -1);
}

TEST(SipHeaders, DisplayNameWithoutUriAnywhere) {
  // The last header: no token followed by ":" comes after the display name.
  std::string text = Request("");
  // The last two characters are the empty line, so To goes in before them and becomes the final
  // header, behind Content-Length.
  text.insert(text.size() - 2, "To: Bob Smith\r\n");
  Parsed p = Parse(text);
  ASSERT_EQ(p.reports.size(), 1u);
  EXPECT_EQ(p.reports[0].text, "ERROR From to uri");
  // The report is not fatal, so a result of 0 does not promise that To has an address; readers
  // have to check the length of the URI.
  EXPECT_EQ(p.reports[0].severity, 0);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p->to.uri.whole.length, 0);
}

TEST(SipHeaders, UnknownCSeqMethodKeepsTheRestOfTheLine) {
  Parsed p = Parse(Request("CSeq: 5 PRACK\r\n"));
  EXPECT_EQ(p.result, 0);
  // The number is stored although the method is unknown, and the method becomes 0 instead of
  // keeping OPTIONS from the CSeq in Request.
  EXPECT_EQ(p->cseqMethod, 0);
  EXPECT_EQ(p->cseqNumber.value, 5);
  ASSERT_EQ(p->unknownCount, 1);
  // The unknown list also takes this rest of a CSeq line, so an entry there need not be a complete
  // header with a name.
  EXPECT_EQ(Text(p->unknown[0]), "PRACK");
  EXPECT_EQ(p->contentLength.length, 1);  // the loop went on
}

TEST(SipHeaders, MalformedTagKeepsLineAndUri) {
  Parsed p = Parse(Request("From: <sip:a@127.0.0.1>;tag;x=1\r\n"));
  EXPECT_EQ(p.result, -1);
  // The tag without '=' is fatal, but URI and line were stored by then and stay readable, the line
  // with its full text.
  EXPECT_EQ(Text(p->from.uri.whole), "sip:a@127.0.0.1");
  EXPECT_EQ(Text(p->from.line), "From: <sip:a@127.0.0.1>;tag;x=1");
  EXPECT_EQ(p->from.tag.length, 0);
}

}  // namespace
}  // namespace zolu::test
