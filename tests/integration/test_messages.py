"""Instant messages between two console phones: directly both ways, a reply that stays
in the conversation it answers (checked on the wire through a tracing relay), through
kamailio with both phones logged in, hand-written requests from a raw peer, and
messages nobody answers."""
import re
import shutil
import socket
import sys
import time

import phonetest
import udprelay
import kamailio


def chat_line(phone, peer_uri, peer_name, text, kind=2, timeout=10.0):
    pattern = r"^chat %d %s \| %s \| %s$" % (kind, re.escape(peer_uri), re.escape(peer_name), re.escape(text))
    return phone.expect(pattern, timeout=timeout)


def direct_both_ways(a, b):
    a.send("msg dc:127.0.0.1:%d hello from alice" % b.sip_port)
    chat_line(b, "sip:alice@127.0.0.1:%d" % a.sip_port, "direct-a", "hello from alice")
    # Bytes beyond ASCII and the console's own separator travel unchanged.
    b.send("msg dc:127.0.0.1:%d grüße | 100%% ok" % a.sip_port)
    chat_line(a, "sip:bob@127.0.0.1:%d" % b.sip_port, "direct-b", "grüße | 100% ok")


def reply_in_conversation(cleanup):
    a = phonetest.Phone("conv-a", login="carol")
    cleanup.append(a)
    b = phonetest.Phone("conv-b", login="dave")
    cleanup.append(b)
    relay = udprelay.SipRelay(b.sip_port)
    cleanup.append(relay)
    try:
        a.send("msg dc:127.0.0.1:%d first" % relay.port)
        m = chat_line(b, "sip:carol@127.0.0.1:%d" % a.sip_port, "conv-a", "first")
        peer = m.string.split()[2]
        # B answers in the conversation the message opened (the console names it by the peer URI).
        b.send("msg %s answer" % peer)
        chat_line(a, "sip:dave@127.0.0.1:%d" % b.sip_port, "conv-b", "answer")
        a.send("msg dc:127.0.0.1:%d second" % relay.port)
        chat_line(b, "sip:carol@127.0.0.1:%d" % a.sip_port, "conv-a", "second")

        sent = relay.messages(r"^MESSAGE ")
        assert [(d, t.rsplit("\r\n", 1)[-1]) for d, t in sent] == [("A>B", "first"), ("B>A", "answer"), ("A>B", "second")], \
            relay.dump()
        ids = {udprelay.header(t, "Call-ID") for _, t in sent}
        assert len(ids) == 1 and None not in ids, "one conversation, one Call-ID: %s\n%s" % (ids, relay.dump())
        # The answer went back the way the message came (the relay), and A's next message
        # is addressed to the Contact B gave.
        request_uri = sent[2][1].split(" ")[1]
        assert request_uri == "sip:dave@127.0.0.1:%d" % b.sip_port, relay.dump()
        assert len(relay.wait_messages(r"^SIP/2.0 200 ", 3)) == 3, relay.dump()
    except AssertionError as e:
        raise AssertionError("%s\nSIP trace:\n%s" % (e, relay.dump()))
    assert a.quit() == 0
    assert b.quit() == 0


def through_kamailio(cleanup):
    if not shutil.which("kamailio"):
        print("kamailio is not installed: the part through it is left out")
        return
    k, a, b = kamailio.alice_and_bob(cleanup, "kamailio-messages")

    a.send("msg bob hello bob")
    m = b.expect(r"^chat 2 (sip:alice@\S+) \| %s \| hello bob$" % a.name)
    assert re.search(r"request MESSAGE from 127\.0\.0\.1:%d ruri=sip:bob@" % a.sip_port, k.log()), k.log()[-3000:]
    b.send("msg %s hello alice" % m.group(1))
    a.expect(r"^chat 2 sip:bob@\S+ \| %s \| hello alice$" % b.name)
    a.send("msg bob once more")
    b.expect(r"^chat 2 sip:alice@\S+ \| %s \| once more$" % a.name)
    for p in (a, b):
        assert not [line for line in p.collect(0.3) if line.startswith(("chat 4", "error", "box"))], p.history

    # Logged in, a message a peer reached directly leaves unanswered is sent again to
    # the registrar, which has no such user here: its answer is the reason shown.
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    silent.bind(("127.0.0.2", 0))
    silent.settimeout(0.2)
    port = silent.getsockname()[1]
    a.send("msg dc:127.0.0.2:%d are you there" % port)
    m = a.expect(r"^chat 4 (\S+) \| Cannot deliver a message\. Reason: (.*) \| are you there$", timeout=8)
    direct = 0
    try:
        while True:
            data, _ = silent.recvfrom(8192)
            direct += data.startswith(b"MESSAGE ")
    except socket.timeout:
        pass
    finally:
        silent.close()
    assert m.group(2) == "Not Found", m.string
    assert direct == 1, "sent to the peer %d times" % direct
    assert re.search(r"request MESSAGE from 127\.0\.0\.1:%d ruri=sip:127\.0\.0\.2:%d" % (a.sip_port, port), k.log()), \
        k.log()[-3000:]
    assert a.quit() == 0
    assert b.quit() == 0


def nobody_answers(a):
    # A socket that reads but never answers: the four sends are counted on the way.
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    silent.bind(("127.0.0.1", 0))
    silent.settimeout(0.5)
    target = "dc:127.0.0.1:%d" % silent.getsockname()[1]
    started = time.time()
    a.send("msg %s is anyone there" % target)
    sends = []
    try:
        while time.time() - started < 11:
            try:
                data, _ = silent.recvfrom(8192)
            except socket.timeout:
                continue
            if data.startswith(b"MESSAGE "):
                sends.append((time.time() - started, data.decode("latin-1")))
    finally:
        silent.close()
    m = a.expect(r"^chat 4 (\S+) \| Cannot deliver a message\. Reason: Connection timed out \| is anyone there$",
                 timeout=5)
    assert m.group(1).endswith("127.0.0.1:%d" % int(target.rsplit(":", 1)[1])), m.string
    assert len(sends) == 4, "sends at %s" % [round(t, 1) for t, _ in sends]
    assert len({udprelay.header(t, "Call-ID") for _, t in sends}) == 1
    assert len({udprelay.header(t, "CSeq") for _, t in sends}) == 1
    for n, (t, _) in enumerate(sends):
        assert abs(t - 3 * n) < 1.0, "send %d at %.2f s" % (n + 1, t)


def raw_message(peer, phone_port, call_id, body, content_type="text/plain", contact=True, extra=""):
    port = peer.getsockname()[1]
    text = ("MESSAGE sip:127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-%s\r\n"
            "From: \"Eve\" <sip:eve@127.0.0.1:%d>;tag=e-%s\r\nTo: <sip:127.0.0.1:%d>\r\nCall-ID: %s\r\n"
            "CSeq: 1 MESSAGE\r\n%s%sContent-Type: %s\r\nContent-Length: %d\r\n\r\n%s") % (
                phone_port, port, call_id, port, call_id, phone_port, call_id,
                "Contact: <sip:eve@127.0.0.1:%d>\r\n" % port if contact else "", extra, content_type, len(body), body)
    peer.sendto(text.encode(), ("127.0.0.1", phone_port))
    data, _ = peer.recvfrom(8192)
    assert data.startswith(b"SIP/2.0 200 "), data


def longest_text(a, b):
    """4096 bytes is the longest text a phone sends. With its headers the request
    would be longer than the 4087 bytes a phone reads of a datagram, so the text is
    cut to what fits: the receiver shows its start, and the sender no failure."""
    text = "".join(chr(ord("a") + i % 26) for i in range(4096))
    before = len(a.collect())
    a.send("msg dc:127.0.0.1:%d %s" % (b.sip_port, text))
    m = b.expect(r"^chat 2 \S+ \| [^|]* \| ([a-z]+)$", timeout=10)
    shown = m.group(1)
    assert 3000 < len(shown) < 4096 and text.startswith(shown), len(shown)
    time.sleep(1.0)
    assert not [l for l in a.collect()[before:] if l.startswith("chat 4 ")], a.history[before:]
    a.send("msg dc:127.0.0.1:%d %s" % (b.sip_port, text + "z"))
    a.expect(r"^error message not sent$")
    assert "sessions=" in b.status().string


def from_a_raw_peer(b):
    """Requests written by hand: what is shown, how, and the marker in the answer."""
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    peer.settimeout(5)
    try:
        uri = "sip:eve@127.0.0.1:%d" % peer.getsockname()[1]
        raw_message(peer, b.sip_port, "raw-html", "<b>hidden</b>", content_type="text/html")
        raw_message(peer, b.sip_port, "raw-1", "two\r\nlines", content_type="TEXT/PLAIN",
                    extra="Content-Encoding: 3des\r\n")
        # The plain-text ones are shown; a line break is printed as \n.
        chat_line(b, uri, "Eve", "two\\nlines")
        # Most phones send no Contact with a message: it is shown all the same.
        raw_message(peer, b.sip_port, "raw-nocontact", "without contact", contact=False)
        chat_line(b, uri, "Eve", "without contact")
        assert not [l for l in b.history if "hidden" in l], b.history
        # The answer stays in Eve's conversation and carries the marker the peer used, in clear text.
        b.send("msg %s marked reply" % uri)
        data, _ = peer.recvfrom(8192)
        text = data.decode("latin-1")
        assert text.startswith("MESSAGE "), text
        peer.sendto(("SIP/2.0 200 OK\r\n%s\r\nContent-Length: 0\r\n\r\n" % "\r\n".join(
            l for l in text.split("\r\n") if re.match(r"(?i)(via|from|to|call-id|cseq)\s*:", l))).encode(),
                    ("127.0.0.1", b.sip_port))
        assert udprelay.header(text, "Call-ID") == "raw-1", text
        assert udprelay.header(text, "Content-Encoding") == "3DES", text
        assert text.endswith("\r\n\r\nmarked reply"), repr(text[-60:])
    finally:
        peer.close()


def main(cleanup):
    a = phonetest.Phone("direct-a", login="alice")
    cleanup.append(a)
    b = phonetest.Phone("direct-b", login="bob")
    cleanup.append(b)
    direct_both_ways(a, b)
    longest_text(a, b)
    from_a_raw_peer(b)
    nobody_answers(a)
    assert a.quit() == 0
    assert b.quit() == 0
    reply_in_conversation(cleanup)
    through_kamailio(cleanup)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
