"""Calls and messages through kamailio as a proxy: a call forked to two phones
registered under one user, both answering (the second answer is ACKed and ended,
the call goes on with the first); kamailio's in-dialog OPTIONS keep-alives during
a call; a callee that holds and resumes a call the phone placed, then the phone's
BYE through the proxy; a MESSAGE without Contact; `--registrar localhost:PORT`."""
import hashlib
import os
import re
import socket
import sys
import time

import phonetest
from kamailio import Kamailio, log_in

SCENARIOS = os.path.join(phonetest.SOURCE, "tests", "integration", "sipp")


def phone(cleanup, k, name, user, **kw):
    p = phonetest.Phone(name, login=user, registrar=k.address, password="secret", **kw)
    cleanup.append(p)
    return p


def forked_answers(cleanup):
    k = Kamailio("k-fork")
    cleanup.append(k)
    a = phone(cleanup, k, "fork-alice", "alice")
    b1 = phone(cleanup, k, "fork-bob1", "bob", autoanswer=True)
    b2 = phone(cleanup, k, "fork-bob2", "bob", autoanswer=True)
    log_in(k, a, b1, b2)
    a.send("dial bob")
    a.expect(r"^call \d+ connected")
    for b in (b1, b2):
        b.expect(r"^call \d+ connected")
    # One of the two answers is ended by the caller; the other call goes on.
    deadline = time.time() + 10
    ended = []
    while time.time() < deadline and not ended:
        ended = [b for b in (b1, b2) if [l for l in b.collect(0.2) if re.match(r"^call \d+ removed", l)]]
    assert len(ended) == 1, "expected one forked answer ended; kamailio log:\n" + k.log()[-3000:]
    kept = b2 if ended[0] is b1 else b1
    # Ended by the caller's ACK and BYE, not by its own 200 going unanswered.
    for method in ("ACK", "BYE"):
        assert re.search(r"request %s from 127\.0\.0\.1:%d ruri=sip:bob@127\.0\.0\.1:%d\b" % (
            method, a.sip_port, ended[0].sip_port), k.log()), "no %s to the second answer:\n%s" % (
                method, k.log()[-3000:])
    time.sleep(1.0)
    assert "sessions=1" in kept.status().string
    assert "sessions=1" in a.status().string
    assert not [l for l in a.history if " removed" in l], a.history
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    kept.expect(r"^call \d+ removed")
    for p in (a, b1, b2):
        p.wait_idle()
        assert p.quit() == 0
    k.stop()


def keep_alives(cleanup):
    k = Kamailio("k-keepalive", defines=("WITH_KEEPALIVE",))
    cleanup.append(k)
    a = phone(cleanup, k, "ka-alice", "alice")
    b = phone(cleanup, k, "ka-bob", "bob", autoanswer=True)
    log_in(k, a, b)
    a.send("dial bob")
    a.expect(r"^call \d+ connected")
    b.expect(r"^call \d+ connected")
    # kamailio's shortest keep-alive interval is 30 s.
    deadline = time.time() + 45
    while time.time() < deadline and len(re.findall(r"local OPTIONS", k.log())) < 2:
        time.sleep(1)
        for p in (a, b):
            assert "sessions=1" in p.status().string, p.history
    assert len(re.findall(r"local OPTIONS", k.log())) >= 2, "no keep-alives sent:\n" + k.log()[-3000:]
    time.sleep(1.0)
    for p in (a, b):
        assert "sessions=1" in p.status().string
        assert not [l for l in p.history if " removed" in l], p.history
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    b.expect(r"^call \d+ removed")
    for p in (a, b):
        p.wait_idle()
        assert p.quit() == 0
    k.stop()


def digest_register(sock, k, user, password, contact_port):
    """REGISTERs user at kamailio from sock with digest (qop=auth)."""
    call_id = "reg-%s-%d" % (user, contact_port)

    def request(cseq, auth=""):
        return ("REGISTER sip:127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-r%d\r\n"
                "From: <sip:%s@127.0.0.1>;tag=r1\r\nTo: <sip:%s@127.0.0.1>\r\nCall-ID: %s\r\nCSeq: %d REGISTER\r\n"
                "Contact: <sip:%s@127.0.0.1:%d>\r\nExpires: 600\r\nMax-Forwards: 70\r\n%sContent-Length: 0\r\n\r\n"
                % (k.port, contact_port, cseq, user, user, call_id, cseq, user, contact_port, auth))
    sock.sendto(request(1).encode(), ("127.0.0.1", k.port))
    challenge = sock.recvfrom(4096)[0].decode()
    assert challenge.startswith("SIP/2.0 401"), challenge
    realm = re.search(r'realm="([^"]*)"', challenge).group(1)
    nonce = re.search(r'nonce="([^"]*)"', challenge).group(1)
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()  # noqa: E731
    uri = "sip:127.0.0.1:%d" % k.port
    response = md5("%s:%s:00000001:c0ffee:auth:%s" % (md5("%s:%s:%s" % (user, realm, password)), nonce,
                                                      md5("REGISTER:" + uri)))
    auth = ('Authorization: Digest username="%s", realm="%s", nonce="%s", uri="%s", response="%s", qop=auth, '
            'nc=00000001, cnonce="c0ffee", algorithm=MD5\r\n' % (user, realm, nonce, uri, response))
    sock.sendto(request(2, auth).encode(), ("127.0.0.1", k.port))
    ok = sock.recvfrom(4096)[0].decode()
    assert ok.startswith("SIP/2.0 200"), ok


def hold_through_proxy(cleanup):
    k = Kamailio("k-hold")
    cleanup.append(k)
    a = phone(cleanup, k, "hold-alice", "alice")
    log_in(k, a)
    # sipp, registered as bob, answers, holds and resumes, then waits for our BYE.
    port = phonetest.free_udp_port()
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", port))
    s.settimeout(5)
    try:
        digest_register(s, k, "bob", "secret", port)
    finally:
        s.close()
    os.makedirs(phonetest.SCRATCH, exist_ok=True)
    proc = phonetest.Process(["sipp", "-i", "127.0.0.1", "-p", str(port), "-mi", "127.0.0.1", "-mp",
                              str(phonetest.free_udp_port()), "-nostdin", "-m", "1", "-trace_err", "-error_file",
                              os.path.join(phonetest.SCRATCH, "sipp_hold_proxy_errors.log"),
                              "-sf", os.path.join(SCENARIOS, "uas_hold_via_proxy.xml"), k.address],
                             "sipp_hold_proxy")
    cleanup.append(proc)
    time.sleep(0.5)
    a.send("dial bob")
    a.expect(r"^call \d+ connected")
    time.sleep(3.0)  # sipp holds and resumes
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    rc = proc.wait(timeout=30)
    assert rc == 0, "sipp behind kamailio failed (%d):\n%s\nkamailio:\n%s" % (
        rc, proc.output()[-2000:], k.log()[-2000:])
    assert not re.search(r"request BYE .*\n.*404", k.log())
    a.wait_idle()
    assert a.quit() == 0
    k.stop()


def contactless_message(cleanup):
    k = Kamailio("k-message")
    cleanup.append(k)
    b = phone(cleanup, k, "msg-bob", "bob")
    log_in(k, b)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(5)
    port = s.getsockname()[1]
    try:
        text = ("MESSAGE sip:bob@127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;rport;branch=z9hG4bK-m1\r\n"
                "From: \"Eve\" <sip:eve@127.0.0.1:%d>;tag=e1\r\nTo: <sip:bob@127.0.0.1:%d>\r\n"
                "Call-ID: contactless-1\r\nCSeq: 1 MESSAGE\r\nMax-Forwards: 70\r\nContent-Type: text/plain\r\n"
                "Content-Length: 5\r\n\r\nhello") % (k.port, port, port, k.port)
        s.sendto(text.encode(), ("127.0.0.1", k.port))
        ok = s.recvfrom(4096)[0].decode()
        assert ok.startswith("SIP/2.0 200"), ok
        assert re.search(r"(?im)^To:.*;tag=", ok), ok
        b.expect(r"^chat 2 sip:eve@127\.0\.0\.1:%d \| Eve \| hello$" % port)
        # The reply goes where the From URI and the Via say.
        b.send("msg sip:eve@127.0.0.1:%d hello back" % port)
        reply = s.recvfrom(4096)[0].decode()
        assert reply.startswith("MESSAGE sip:eve@127.0.0.1:%d " % port), reply
        assert reply.endswith("hello back"), reply
    finally:
        s.close()
    assert b.quit() == 0
    k.stop()


def registrar_by_name(cleanup):
    k = Kamailio("k-localhost")
    cleanup.append(k)
    p = phonetest.Phone("localhost-alice", login="alice", registrar="localhost:%d" % k.port, password="secret")
    cleanup.append(p)
    log_in(k, p)
    assert re.search(r"request REGISTER from 127\.0\.0\.1:%d ruri=sip:localhost:%d\b" % (p.sip_port, k.port),
                     k.log()), k.log()[-2000:]
    p.send("logout")
    p.wait_registered(False)
    assert p.quit() == 0
    k.stop()


def main(cleanup):
    registrar_by_name(cleanup)
    contactless_message(cleanup)
    forked_answers(cleanup)
    if phonetest.shutil.which("sipp"):
        hold_through_proxy(cleanup)
    keep_alives(cleanup)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
