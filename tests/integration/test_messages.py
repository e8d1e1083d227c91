"""Instant messages between two console phones: directly both ways, a reply that stays
in the conversation it answers (checked on the wire through a tracing relay), through
kamailio with both phones logged in, and messages nobody answers."""
import re
import socket
import sys
import time

import phonetest
import udprelay
from kamailio import Kamailio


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
        assert len(relay.messages(r"^SIP/2.0 200 ")) == 3, relay.dump()
    except AssertionError as e:
        raise AssertionError("%s\nSIP trace:\n%s" % (e, relay.dump()))
    assert a.quit() == 0
    assert b.quit() == 0


def wait_registered(phone, k):
    for _ in range(40):
        if "registered=1" in phone.status().string:
            return
        time.sleep(0.25)
    raise AssertionError("%s did not register; kamailio log:\n%s" % (phone.name, k.log()[-3000:]))


def through_kamailio(cleanup):
    k = Kamailio("kamailio-messages")
    cleanup.append(k)
    a = phonetest.Phone("kam-a", login="alice", registrar=k.address, password="secret")
    cleanup.append(a)
    b = phonetest.Phone("kam-b", login="bob", registrar=k.address, password="secret")
    cleanup.append(b)
    for p in (a, b):
        p.send("login")
    for p in (a, b):
        wait_registered(p, k)

    a.send("msg bob hello bob")
    m = b.expect(r"^chat 2 (sip:alice@\S+) \| kam-a \| hello bob$")
    assert re.search(r"request MESSAGE from 127\.0\.0\.1:%d ruri=sip:bob@" % a.sip_port, k.log()), k.log()[-3000:]
    b.send("msg %s hello alice" % m.group(1))
    a.expect(r"^chat 2 sip:bob@\S+ \| kam-b \| hello alice$")
    a.send("msg bob once more")
    b.expect(r"^chat 2 sip:alice@\S+ \| kam-a \| once more$")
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


def main(cleanup):
    a = phonetest.Phone("direct-a", login="alice")
    cleanup.append(a)
    b = phonetest.Phone("direct-b", login="bob")
    cleanup.append(b)
    direct_both_ways(a, b)
    nobody_answers(a)
    assert a.quit() == 0
    assert b.quit() == 0
    reply_in_conversation(cleanup)
    through_kamailio(cleanup)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
