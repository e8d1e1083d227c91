"""File transfers between two console phones: edge sizes and 5 MB arrive byte-identical
in the receiver's data folder (under the bracket name when the name is taken); three
transfers at once; a handshake whose first answers are lost; 5 MB through a relay that
loses 10 % each way; an offer through kamailio; cancelling on either side; hostile
offered names sent by a hand-made INVITE."""
import os
import re
import shutil
import socket
import struct
import sys
import time

import kamailio
import phonetest
import udprelay

HEADER = struct.Struct("<BBHIIIHH")
PROBE, PROBE_REPLY, DATA, RESEND, ACK, END, START = 1, 2, 3, 4, 5, 6, 7


def relayed_pair(cleanup, prefix, **media_options):
    """Two phones whose SIP and transfer datagrams pass through relays of the test
    (the SIP relay points the offer and answer at the media relay)."""
    a = phonetest.Phone(prefix + "-a")
    cleanup.append(a)
    b = phonetest.Phone(prefix + "-b")
    cleanup.append(b)
    media = udprelay.MediaRelay(**media_options)
    cleanup.append(media)
    sip = udprelay.SipRelay(b.sip_port, media=media)
    cleanup.append(sip)
    return a, b, media, sip


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def offer(sender, receiver, target, path, size):
    """The sender offers path; returns the receiver's offer slot, name and the sender's slot."""
    sender.send("send %s %s" % (target, path))
    m = receiver.expect(r"^chat 2 \S+ \| [^|]* \| .* offer (\d+) (.+) (\d+)$")
    assert int(m.group(3)) == size, m.string
    return int(m.group(1)), m.group(2)


def transfer_end(phone, text, timeout):
    return phone.expect(r"^transfer (\d+) (\d+) (\d+) (\d+) %s$" % re.escape(text), timeout=timeout)


def send_and_check(a, b, target, path, data, stored_name, timeout=60):
    write_file(path, data)
    slot, name = offer(a, b, target, path, len(data))
    assert name == os.path.basename(path), name
    b.send("accept %d" % slot)
    got = transfer_end(b, "File received", timeout)
    # The receiver counts the bytes of new data packets; a chunk that only came as a resend is not among them.
    assert int(got.group(2)) <= len(data) and int(got.group(4)) == len(data), got.string
    sent = transfer_end(a, "File sent", timeout)
    assert int(sent.group(2)) == len(data) and int(sent.group(3)) == len(data), sent.string
    stored = os.path.join(b.dir, stored_name)
    assert os.path.exists(stored), "%s not in %s" % (stored_name, sorted(os.listdir(b.dir)))
    assert read_file(stored) == data, "%s differs (%d bytes, sent %d)" % (stored_name, os.path.getsize(stored), len(data))


def call_id(sip):
    """The Call-ID of the last INVITE through the relay."""
    return udprelay.header(sip.messages(r"^INVITE ")[-1][1], "Call-ID")


def wait_idle(*phones):
    for p in phones:
        p.wait_idle()


def direct(cleanup, source_dir):
    a = phonetest.Phone("ft-a")
    cleanup.append(a)
    b = phonetest.Phone("ft-b")
    cleanup.append(b)
    target = "dc:127.0.0.1:%d" % b.sip_port
    for size in (0, 1004, 1005):
        name = "edge%d.bin" % size
        send_and_check(a, b, target, os.path.join(source_dir, name), os.urandom(size), name)
    send_and_check(a, b, target, os.path.join(source_dir, "big.bin"), os.urandom(5 * 1024 * 1024), "big.bin")

    # Taken names: report.doc and report[1].doc are there, so the file lands as report[2].doc;
    # a name without extension gets the group at its end.
    write_file(os.path.join(b.dir, "report.doc"), b"old")
    write_file(os.path.join(b.dir, "report[1].doc"), b"older")
    send_and_check(a, b, target, os.path.join(source_dir, "report.doc"), b"new report", "report[2].doc")
    write_file(os.path.join(b.dir, "notes"), b"mine")
    send_and_check(a, b, target, os.path.join(source_dir, "notes"), b"yours", "notes[1]")
    assert read_file(os.path.join(b.dir, "report.doc")) == b"old"
    assert read_file(os.path.join(b.dir, "report[1].doc")) == b"older"
    assert read_file(os.path.join(b.dir, "notes")) == b"mine"
    wait_idle(a, b)
    # Each transfer's end is shown once on each side.
    for phone, text in ((a, "File sent"), (b, "File received")):
        ends = [line for line in phone.history if line.startswith("transfer ") and line.endswith(text)]
        assert len(ends) == 6, "%s:\n  %s" % (phone.name, "\n  ".join(ends))
    assert a.quit() == 0
    assert b.quit() == 0


def concurrent(cleanup, source_dir):
    # Two offers one way and one the other, all accepted at once: each has its own
    # slot and media port, and each file arrives whole.
    a = phonetest.Phone("both-a")
    cleanup.append(a)
    b = phonetest.Phone("both-b")
    cleanup.append(b)
    plan = []
    for n, (sender, receiver) in enumerate(((a, b), (a, b), (b, a))):
        path = os.path.join(source_dir, "both%d.bin" % n)
        data = os.urandom(3 * 1024 * 1024 + n)
        write_file(path, data)
        sender.send("send dc:127.0.0.1:%d %s" % (receiver.sip_port, path))
        plan.append((sender, receiver, path, data))
    for sender, receiver, path, data in plan:
        m = receiver.expect(r"^chat 2 \S+ \| [^|]* \| .* offer (\d+) %s %d$" % (re.escape(os.path.basename(path)), len(data)))
        receiver.send("accept %s" % m.group(1))
    # The ends come in any order, so they are looked for in all that was printed.
    wanted = [(receiver, r"^transfer \d+ \d+ \d+ %d File received$" % len(data)) for _, receiver, _, data in plan]
    wanted += [(sender, r"^transfer \d+ \d+ %d %d File sent$" % (len(data), len(data))) for sender, _, _, data in plan]
    deadline = time.time() + 60
    missing = wanted
    while missing and time.time() < deadline:
        a.collect(0.2)
        b.collect(0.2)
        missing = [(p, w) for p, w in wanted if not any(re.search(w, line) for line in p.history)]
    assert not missing, "not seen: %s" % [(p.name, w) for p, w in missing]
    for sender, receiver, path, data in plan:
        assert read_file(os.path.join(receiver.dir, os.path.basename(path))) == data, path
    wait_idle(a, b)
    assert a.quit() == 0
    assert b.quit() == 0


def through_lossy_relay(cleanup, source_dir):
    a, b, media, sip = relayed_pair(cleanup, "lossy", drop=0.10, seed=7)
    try:
        send_and_check(a, b, "dc:127.0.0.1:%d" % sip.port, os.path.join(source_dir, "lossy.bin"),
                       os.urandom(5 * 1024 * 1024), "lossy.bin", timeout=240)
    except AssertionError as e:
        raise AssertionError("%s\nrelay forwarded %s dropped %s\nSIP trace:\n%s" %
                             (e, media.forwarded, media.dropped, sip.dump()[-6000:]))
    # Both ways lost datagrams and the transfer still went through the relay.
    assert min(media.dropped) > 0 and min(media.forwarded) > 5000, (media.forwarded, media.dropped)
    print("lossy relay: forwarded %s, dropped %s" % (media.forwarded, media.dropped))
    assert a.quit() == 0
    assert b.quit() == 0


def lost_handshake(cleanup, source_dir):
    # The receiver's first answers are lost: its ProbeReply and its Start. Its early
    # Probe still gets through, so the sender learns the receiver before it hears any
    # answer; both must still agree on the transfer and finish it.
    a, b, media, sip = relayed_pair(cleanup, "handshake")
    lost = []

    def first_answers(direction, data):
        kind = data[0] >> 3 if data else 0
        if direction == 1 and kind in (PROBE_REPLY, START) and kind not in lost:
            lost.append(kind)
            return True
        return False

    media.drop_when = first_answers
    send_and_check(a, b, "dc:127.0.0.1:%d" % sip.port, os.path.join(source_dir, "handshake.bin"), os.urandom(300000),
                   "handshake.bin", timeout=30)
    assert PROBE_REPLY in lost, "the relay saw no ProbeReply to lose: %s" % lost
    assert a.quit() == 0
    assert b.quit() == 0


def cancelling(cleanup, source_dir):
    # The transfer datagrams go through a relay that is stopped mid-way, so the
    # transfer is surely still running when one side cancels.
    a, b, media, sip = relayed_pair(cleanup, "cancel")
    target = "dc:127.0.0.1:%d" % sip.port
    path = os.path.join(source_dir, "cancelled.bin")
    write_file(path, os.urandom(2 * 1024 * 1024))

    for canceller in ("sender", "receiver"):
        media.forwarded = [0, 0]
        media.block_after = 400
        slot, _ = offer(a, b, target, path, 2 * 1024 * 1024)
        b.send("accept %d" % slot)
        b.expect(r"^transfer %d [1-9]\d* " % slot, timeout=20)
        stored = os.path.join(b.dir, "cancelled.bin")
        assert os.path.exists(stored), "the receiver pre-allocates its file"
        if canceller == "sender":
            a_slot = int(a.expect(r"^transfer (\d+) ").group(1))
            a.send("cancel %d" % a_slot)
            transfer_end(a, "File transfer cancelled", 10)
            end = b.expect(r"^transfer %d \d+ \d+ \d+ (.+)$" % slot, timeout=15)
            assert end.group(1) in ("File transfer cancelled", "Cannot receive file"), end.string
        else:
            b.send("cancel %d" % slot)
            transfer_end(b, "File transfer cancelled", 10)
            end = a.expect(r"^transfer \d+ \d+ \d+ \d+ (.+)$", timeout=15)
            assert end.group(1) in ("File transfer cancelled", "Cannot send file"), end.string
        wait_idle(a, b)
        assert not os.path.exists(stored), "%s cancelled: partial file left (%d bytes)" % (canceller, os.path.getsize(stored))
        byes = [t for d, t in sip.messages(r"^BYE ") if udprelay.header(t, "Call-ID") == call_id(sip)]
        assert len(byes) == 1, "one BYE ends the cancelled transfer:\n%s" % "\n".join(byes)

    # An offer cancelled before it is accepted, by either side: declined by the receiver...
    media.block_after = None
    slot, _ = offer(a, b, target, path, 2 * 1024 * 1024)
    b.send("cancel %d" % slot)
    transfer_end(a, "Cannot send file", 10)
    assert sip.messages(r"^SIP/2.0 603 "), sip.dump()[-3000:]
    wait_idle(a, b)
    # ...and withdrawn by the sender. `send` prints no slot; the offer is A's only
    # transfer, so cancelling every slot reaches just that one.
    slot, _ = offer(a, b, target, path, 2 * 1024 * 1024)
    for n in range(20):
        a.send("cancel %d" % n)
    transfer_end(a, "File transfer cancelled", 10)
    b.expect(r"^transfer %d \d+ \d+ \d+ (File transfer cancelled|Cannot receive file)$" % slot, timeout=10)
    assert sip.messages(r"^CANCEL "), sip.dump()[-3000:]
    wait_idle(a, b)
    assert not os.path.exists(os.path.join(b.dir, "cancelled.bin"))
    assert a.quit() == 0
    assert b.quit() == 0


def through_kamailio(cleanup, source_dir):
    if not shutil.which("kamailio"):
        print("kamailio is not installed: the part through it is left out")
        return
    k, a, b = kamailio.alice_and_bob(cleanup, "kamailio-transfer")
    # The offer goes by user name through the proxy; the data goes phone to phone.
    send_and_check(a, b, "bob", os.path.join(source_dir, "proxied.bin"), os.urandom(300000), "proxied.bin")
    assert re.search(r"request INVITE from 127\.0\.0\.1:%d ruri=sip:bob@" % a.sip_port, k.log()), k.log()[-3000:]
    wait_idle(a, b)
    assert a.quit() == 0
    assert b.quit() == 0


class HostilePeer:
    """A hand-made offering side: one socket for SIP, one for the transfer datagrams."""

    def __init__(self, phone_port):
        self.phone = ("127.0.0.1", phone_port)
        self.sip = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sip.bind(("127.0.0.1", 0))
        self.sip.settimeout(0.5)
        self.media = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.media.bind(("127.0.0.1", 0))
        self.media.settimeout(0.2)
        self.name = "hostile-peer"
        self.count = 0

    def invite(self, name, size):
        self.count += 1
        self.call_id = "hostile-%d-%d" % (os.getpid(), self.count)
        sdp = ("v=0\r\no=- 0 %d IN IP4 127.0.0.1\r\ns=A File transfer\r\ni=%s\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
               "m=data %d udp\r\n") % (size, name, self.media.getsockname()[1])
        port = self.sip.getsockname()[1]
        self.dialog = ("Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-h%d\r\nFrom: <sip:mallory@127.0.0.1:%d>;tag=m%d\r\n"
                       "Call-ID: %s\r\n") % (port, self.count, port, self.count, self.call_id)
        request = ("INVITE sip:127.0.0.1:%d SIP/2.0\r\n%sTo: <sip:127.0.0.1:%d>\r\nCSeq: 1 INVITE\r\n"
                   "Contact: <sip:mallory@127.0.0.1:%d>\r\nMax-Forwards: 70\r\nContent-Type: application/sdp\r\n"
                   "Content-Length: %d\r\n\r\n%s") % (self.phone[1], self.dialog, self.phone[1], port, len(sdp), sdp)
        self.sip.sendto(request.encode("latin-1"), self.phone)

    def responses(self, seconds):
        found = []
        deadline = time.time() + seconds
        while time.time() < deadline:
            try:
                data, _ = self.sip.recvfrom(8192)
            except socket.timeout:
                continue
            text = data.decode("latin-1")
            if text.startswith("SIP/2.0 ") and self.call_id in text:
                found.append(text)
                if int(text.split(" ")[1]) >= 200:
                    break
            elif text.startswith("BYE "):
                self.answer_bye(text)
        return found

    def ack(self, ok):
        to = udprelay.header(ok, "To")
        self.sip.sendto(("ACK sip:127.0.0.1:%d SIP/2.0\r\n%sTo: %s\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\n"
                         "Content-Length: 0\r\n\r\n" % (self.phone[1], self.dialog, to)).encode("latin-1"), self.phone)

    def answer_bye(self, bye):
        lines = [l for l in bye.split("\r\n") if re.match(r"(?i)(via|from|to|call-id|cseq)\s*:", l)]
        self.sip.sendto(("SIP/2.0 200 OK\r\n%s\r\nContent-Length: 0\r\n\r\n" % "\r\n".join(lines)).encode("latin-1"),
                        self.phone)

    def send_file(self, data, ok):
        """The sending side of the transfer protocol, enough for one small file."""
        media = re.search(r"m=data (\d+) udp", ok)
        peer = ("127.0.0.1", int(media.group(1)))
        ident = 0x5EED
        packet = lambda kind, offset=0, length=0, seq=0: HEADER.pack(kind * 8 + 2, 20, 0, ident, seq, offset, length, 0)
        started = False
        acked = False
        deadline = time.time() + 15
        while time.time() < deadline:
            if not started:
                self.media.sendto(packet(PROBE), peer)
            elif not acked:
                self.media.sendto(packet(DATA, 0, len(data), 1) + data, peer)
            else:
                self.media.sendto(packet(END, len(data)), peer)
            try:
                got, src = self.media.recvfrom(8192)
            except socket.timeout:
                continue
            if len(got) < 20:
                continue
            kind = got[0] >> 3
            if kind == PROBE:
                self.media.sendto(packet(PROBE_REPLY), src)
            elif kind == PROBE_REPLY and not started:
                started = True
                self.media.sendto(packet(START), src)
            elif kind == PROBE_REPLY and acked:
                return True
            elif kind == ACK:
                acked = True
        return False

    def stop(self):
        self.sip.close()
        self.media.close()


def all_files(top):
    found = set()
    for root, _, files in os.walk(top):
        for f in files:
            found.add(os.path.relpath(os.path.join(root, f), top))
    return found


def hostile_names(cleanup):
    b = phonetest.Phone("hostile-b")
    cleanup.append(b)
    peer = HostilePeer(b.sip_port)
    cleanup.append(peer)
    scratch = os.path.dirname(b.dir)
    outside = os.path.join(scratch, "outside")
    os.makedirs(outside, exist_ok=True)
    victim = os.path.join(outside, "passwd")
    write_file(victim, b"root:x:0:0\n")
    before = all_files(scratch) | {os.path.relpath(victim, scratch)}
    cwd_before = set(os.listdir(os.getcwd()))

    payload = b"not for outside"
    for offered, saved in (("../../x", "x"), (victim, "passwd"), ("a\\..\\b", "b"), ("..\\..\\..\\evil.txt", "evil.txt")):
        peer.invite(offered, len(payload))
        replies = peer.responses(3)
        codes = [int(r.split(" ")[1]) for r in replies]
        if codes and codes[-1] >= 400:
            print("offered %r: refused with %d" % (offered, codes[-1]))
            continue  # as good as saved safely
        m = b.expect(r"^chat 2 \S+ \| [^|]* \| .* offer (\d+) (.+) (\d+)$")
        assert "/" not in m.group(2) and "\\" not in m.group(2), "offer shown as %r" % m.group(2)
        b.send("accept %s" % m.group(1))
        ok = [r for r in peer.responses(5) if r.startswith("SIP/2.0 200 ")]
        if not ok:
            print("offered %r: not answered after accepting" % offered)
            continue
        peer.ack(ok[0])
        assert peer.send_file(payload, ok[0]), "%s: the transfer did not complete; %s" % (offered, b.history[-10:])
        transfer_end(b, "File received", 10)
        stored = os.path.join(b.dir, saved)
        assert os.path.exists(stored) and read_file(stored) == payload, \
            "%r stored as %s" % (offered, sorted(os.listdir(b.dir)))
        print("offered %r: shown as %r, stored as %s" % (offered, m.group(2), saved))
        peer.responses(1)  # the BYE that ends it

    # Nothing appeared anywhere but in the data folder.
    after = all_files(scratch)
    strays = {f for f in after - before if not f.startswith(os.path.basename(b.dir) + os.sep)}
    assert not strays, "written outside the data folder: %s" % strays
    assert read_file(victim) == b"root:x:0:0\n"
    assert set(os.listdir(os.getcwd())) - cwd_before == set()

    # A name of 256 characters is refused with 400.
    peer.invite("n" * 256, 1)
    codes = [int(r.split(" ")[1]) for r in peer.responses(3)]
    assert codes and codes[-1] == 400, codes
    assert b.quit() == 0


def main(cleanup):
    source_dir = phonetest.scratch_dir("sources")
    # One part alone by name (ZOLU_PART=cancelling), for a closer look.
    parts = {"direct": lambda: direct(cleanup, source_dir), "concurrent": lambda: concurrent(cleanup, source_dir),
             "handshake": lambda: lost_handshake(cleanup, source_dir),
             "cancelling": lambda: cancelling(cleanup, source_dir),
             "hostile": lambda: hostile_names(cleanup), "lossy": lambda: through_lossy_relay(cleanup, source_dir),
             "kamailio": lambda: through_kamailio(cleanup, source_dir)}
    only = os.environ.get("ZOLU_PART")
    for name, part in parts.items():
        if not only or only == name:
            part()


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
