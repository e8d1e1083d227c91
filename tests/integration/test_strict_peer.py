"""A strict peer on loopback: requests it builds as RFC 4475's torture messages are
answered on the wire with the status a strict peer expects (never silence), a
datagram larger than the phone reads is dropped whole, and the phone goes on
answering afterwards."""
import socket

import phonetest

SDP = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 40000 RTP/AVP 0\r\n"


def request(phone_port, peer_port, n, first_line, method, extra="", body="", length=None):
    length = "Content-Length: %d\r\n" % len(body) if length is None else length
    return ("%s\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-strict-%d\r\n"
            "From: \"Eve\" <sip:eve@127.0.0.1:%d>;tag=e%d\r\nTo: <sip:bob@127.0.0.1:%d>\r\n"
            "Call-ID: strict-%d@127.0.0.1\r\nCSeq: 1 %s\r\nMax-Forwards: 70\r\n"
            "Contact: <sip:eve@127.0.0.1:%d>\r\n%s%s\r\n%s") % (
                first_line, peer_port, n, peer_port, n, phone_port, n, method, peer_port, extra, length, body)


def header(text, name):
    for line in text.split("\r\n"):
        if line.lower().startswith(name.lower() + ":"):
            return line.split(":", 1)[1].strip()
    return None


def main(cleanup):
    phone = phonetest.Phone("strict-peer", login="bob")
    cleanup.append(phone)
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    peer.settimeout(3)
    port = peer.getsockname()[1]
    uri = "sip:bob@127.0.0.1:%d" % phone.sip_port
    cases = [
        ("OPTIONS %s SIP/7.0" % uri, "OPTIONS", "", "", None, "505", None),
        ("OPTIONS nobodyKnowsThisScheme:totallyopaquecontent SIP/2.0", "OPTIONS", "", "", None, "416", None),
        ("NEWMETHOD %s SIP/2.0" % uri, "NEWMETHOD", "", "", None, "501", None),
        ("OPTIONS %s SIP/2.0" % uri, "OPTIONS", "Require: nothingSupportsThis, nothingSupportsThisEither\r\n", "",
         None, "420", ("Unsupported", "nothingSupportsThis, nothingSupportsThisEither")),
        ("INVITE %s SIP/2.0" % uri, "INVITE", "Content-Type: application/unknownformat\r\n", "<body/>", None, "415",
         ("Accept", "application/sdp")),
        ("INVITE %s SIP/2.0" % uri, "INVITE", "Accept: text/nobodyKnowsThis\r\nContent-Type: application/sdp\r\n",
         SDP, None, "406", None),
        ("MESSAGE %s SIP/2.0" % uri, "MESSAGE", "Content-Type: text/plain\r\n", "Hello", "Content-Length: 9999\r\n",
         "400", None),
        ("INVITE %s SIP/2.0" % uri, "INVITE", "Content-Type: application/sdp\r\n", SDP, "Content-Length: -999\r\n",
         "400", None),
        ("OPTIONS %s SIP/2.0" % uri, "OPTIONS", "Subject: \"Mr. J. User <sip:j.user@example.com>\r\n", "", None,
         "400", None),
        ("INVITE  %s  SIP/2.0" % uri, "INVITE", "", "", None, "400", None),
        ("OPTIONS %s SIP/2.0" % uri, "OPTIONS", "", "", None, "200", None),
    ]
    try:
        for n, (first, method, extra, body, length, status, detail) in enumerate(cases):
            peer.sendto(request(phone.sip_port, port, n, first, method, extra, body, length).encode(),
                        ("127.0.0.1", phone.sip_port))
            try:
                data, _ = peer.recvfrom(8192)
            except socket.timeout:
                raise AssertionError("no answer to %r" % first)
            text = data.decode("latin-1")
            assert text.startswith("SIP/2.0 %s " % status), "%r got %r" % (first, text.split("\r\n")[0])
            assert header(text, "Call-ID") == "strict-%d@127.0.0.1" % n, text
            if detail:
                assert header(text, detail[0]) == detail[1], text
        # More than the phone reads of a datagram: no part of it is taken for a request.
        big = request(phone.sip_port, port, 90, "MESSAGE %s SIP/2.0" % uri, "MESSAGE", "Content-Type: text/plain\r\n",
                      "x" * 4500)
        peer.sendto(big.encode(), ("127.0.0.1", phone.sip_port))
        peer.settimeout(1)
        try:
            data, _ = peer.recvfrom(8192)
            raise AssertionError("a cut datagram was answered: %r" % data[:60])
        except socket.timeout:
            pass
        peer.settimeout(3)
        peer.sendto(request(phone.sip_port, port, 91, "OPTIONS %s SIP/2.0" % uri, "OPTIONS").encode(),
                    ("127.0.0.1", phone.sip_port))
        data, _ = peer.recvfrom(8192)
        assert data.startswith(b"SIP/2.0 200 "), data
        assert not [l for l in phone.collect() if l.startswith("chat ") or " added " in l], phone.history
    finally:
        peer.close()
    assert phone.quit() == 0


if __name__ == "__main__":
    raise SystemExit(phonetest.run_test(main))
