"""Loopback UDP relays for the integration tests and benches.

SipRelay sits between a caller and a callee's SIP port and keeps a trace of every
datagram; with a MediaRelay attached it also points the data SDP of file offers
and answers at the media relay, which forwards the transfer datagrams both ways
and can drop a share of them. A JitterRelay in its place (media_kind "audio")
carries a call's RTP, holding every datagram for a random time."""
import heapq
import random
import re
import select
import socket
import struct
import threading
import time


def _socket():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(0.2)
    return s


class _Loop:
    def __init__(self):
        self.running = True
        self.threads = []

    def start(self, target, *args):
        t = threading.Thread(target=target, args=args, daemon=True)
        t.start()
        self.threads.append(t)

    def stop(self):
        self.running = False
        for t in self.threads:
            t.join(timeout=2)


class MediaRelay(_Loop):
    """Two sockets: `toward_a` is where the callee sends what is meant for the caller,
    `toward_b` where the caller sends what is meant for the callee. Each side sees the
    other at the relay address the SDP named, so the phones' peer checks hold."""

    def __init__(self, drop=0.0, seed=1):
        super().__init__()
        self.name = "media-relay"
        self.drop = drop
        self.random = random.Random(seed)
        self.toward_a = _socket()
        self.toward_b = _socket()
        self.a = None  # the caller's real media address (from its offer)
        self.b = None  # the callee's real media address (from its answer)
        self.forwarded = [0, 0]
        self.dropped = [0, 0]
        self.block_after = None  # forward this many datagrams in all, then none
        self.drop_when = None  # drop_when(direction, data) -> True drops that datagram
        # Direction 0 is caller to callee, 1 callee to caller.
        self.start(self._run, self.toward_b, self.toward_a, lambda: self.b, 0)
        self.start(self._run, self.toward_a, self.toward_b, lambda: self.a, 1)

    @property
    def port_toward_a(self):
        return self.toward_a.getsockname()[1]

    @property
    def port_toward_b(self):
        return self.toward_b.getsockname()[1]

    def _run(self, inbound, outbound, destination, direction):
        while self.running:
            try:
                data, _ = inbound.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            to = destination()
            if to is None:
                continue
            blocked = self.block_after is not None and sum(self.forwarded) >= self.block_after
            chosen = self.drop_when is not None and self.drop_when(direction, data)
            if blocked or chosen or (self.drop and self.random.random() < self.drop):
                self.dropped[direction] += 1
                continue
            self.forwarded[direction] += 1
            try:
                outbound.sendto(data, to)
            except OSError:
                pass

    def stop(self):
        super().stop()
        self.toward_a.close()
        self.toward_b.close()


class JitterRelay(_Loop):
    """A call's RTP through the relay, as MediaRelay carries file transfers (the same
    two sockets and directions): every datagram is held for a delay drawn uniformly
    from 0 to max_delay_ms, and a share `drop` is dropped. Delays are drawn for each
    datagram on its own, so with more than 40 ms of spread a packet can overtake the
    one before it; keep_order=True holds a packet until its predecessor has gone.
    `log` keeps (direction, sequence number, seconds received, seconds sent) of each
    RTP datagram forwarded, on the monotonic clock."""

    def __init__(self, max_delay_ms=0.0, drop=0.0, seed=1, keep_order=False):
        super().__init__()
        self.name = "jitter-relay"
        self.max_delay = max_delay_ms / 1000.0
        self.drop = drop
        self.keep_order = keep_order
        self.random = random.Random(seed)
        self.toward_a = _socket()
        self.toward_b = _socket()
        self.a = None
        self.b = None
        self.forwarded = [0, 0]
        self.dropped = [0, 0]
        self.reordered = [0, 0]  # datagrams sent before one that arrived earlier
        self.log = []
        # Kept: the figures are read after the sockets closed.
        self.port_toward_a = self.toward_a.getsockname()[1]
        self.port_toward_b = self.toward_b.getsockname()[1]
        self.start(self._run)

    def _run(self):
        # One thread for both directions: receive until the next datagram is due.
        held = []
        count = 0
        last_due = [0.0, 0.0]
        last_sent_arrival = [0.0, 0.0]
        inbound = {self.toward_b: 0, self.toward_a: 1}  # direction 0 is caller to callee
        while self.running:
            wait = 0.2 if not held else max(0.0, held[0][0] - time.monotonic())
            try:
                ready, _, _ = select.select(list(inbound), [], [], wait)
            except (OSError, ValueError):
                return
            for sock in ready:
                try:
                    data, _ = sock.recvfrom(65536)
                except OSError:
                    continue
                now = time.monotonic()
                direction = inbound[sock]
                if (self.b if direction == 0 else self.a) is None:
                    continue
                if self.drop and self.random.random() < self.drop:
                    self.dropped[direction] += 1
                    continue
                due = now + self.random.uniform(0.0, self.max_delay)
                if self.keep_order:
                    due = max(due, last_due[direction])
                    last_due[direction] = due
                count += 1
                heapq.heappush(held, (due, count, direction, data, now))
            now = time.monotonic()
            while held and held[0][0] <= now:
                _, _, direction, data, received = heapq.heappop(held)
                to = self.b if direction == 0 else self.a
                outbound = self.toward_a if direction == 0 else self.toward_b
                try:
                    outbound.sendto(data, to)
                except OSError:
                    continue
                sent = time.monotonic()
                self.forwarded[direction] += 1
                if received < last_sent_arrival[direction]:
                    self.reordered[direction] += 1
                last_sent_arrival[direction] = max(last_sent_arrival[direction], received)
                if len(data) >= 12 and data[0] >> 6 == 2:
                    self.log.append((direction, struct.unpack("!H", data[2:4])[0], received, sent))

    def stop(self):
        super().stop()
        self.toward_a.close()
        self.toward_b.close()


_MEDIA_LINE = {kind: re.compile(rb"^m=" + kind.encode() + rb" (\d+) ", re.M) for kind in ("data", "audio")}
_LENGTH = re.compile(rb"^(Content-Length|l)([ \t]*:[ \t]*)(\d+)([ \t]*)\r$", re.M | re.I)


def _rewrite_data_port(data, port, kind="data"):
    """The datagram with the port of its m= line of that kind replaced and Content-Length
    fixed; (data, old port)."""
    head, sep, body = data.partition(b"\r\n\r\n")
    m = _MEDIA_LINE[kind].search(body)
    if not sep or not m:
        return data, None
    old = int(m.group(1))
    body = body[:m.start(1)] + str(port).encode() + body[m.end(1):]

    def length(lm):
        # Keep the field as wide as it was; the phone writes it padded.
        width = len(lm.group(3)) + len(lm.group(4))
        return lm.group(1) + lm.group(2) + str(len(body)).encode().ljust(width) + b"\r"

    head = _LENGTH.sub(length, head + b"\r")[:-1]
    return head + sep + body, old


class SipRelay(_Loop):
    """The caller dials the relay's port; the relay forwards to the callee's SIP port
    and the callee's datagrams back to the last caller address. `trace` holds
    (seconds, "A>B" or "B>A", text) for every datagram it forwarded. With a media
    relay the SDP's m= line of media_kind ("data" for file transfers, "audio" for a
    call) is pointed at it; edit(direction, data) may change a datagram first."""

    def __init__(self, callee_port, media=None, media_kind="data", edit=None):
        super().__init__()
        self.name = "sip-relay"
        self.sock = _socket()
        self.callee = ("127.0.0.1", callee_port)
        self.caller = None
        self.media = media
        self.media_kind = media_kind
        self.edit = edit
        self.started = time.time()
        self.trace = []
        self.lock = threading.Lock()
        self.start(self._run)

    @property
    def port(self):
        return self.sock.getsockname()[1]

    def _run(self):
        while self.running:
            try:
                data, src = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if src == self.callee:
                direction, to = "B>A", self.caller
            else:
                self.caller = src
                direction, to = "A>B", self.callee
            if to is None:
                continue
            if self.edit:
                data = self.edit(direction, data)
            if self.media:
                if direction == "A>B":
                    data, old = _rewrite_data_port(data, self.media.port_toward_a, self.media_kind)
                    if old:
                        self.media.a = ("127.0.0.1", old)
                else:
                    data, old = _rewrite_data_port(data, self.media.port_toward_b, self.media_kind)
                    if old:
                        self.media.b = ("127.0.0.1", old)
            with self.lock:
                self.trace.append((time.time() - self.started, direction, data.decode("latin-1")))
            try:
                self.sock.sendto(data, to)
            except OSError:
                pass

    def messages(self, first_line_pattern):
        """Forwarded datagrams whose first line matches the pattern, as (direction, text)."""
        regex = re.compile(first_line_pattern)
        with self.lock:
            return [(d, t) for _, d, t in self.trace if regex.search(t.split("\r\n", 1)[0])]

    def wait_messages(self, first_line_pattern, count, timeout=5.0):
        """Like messages(), once `count` of them have been forwarded (or the timeout passed):
        a peer may report what it received before its answer has crossed the relay."""
        deadline = time.time() + timeout
        while True:
            found = self.messages(first_line_pattern)
            if len(found) >= count or time.time() >= deadline:
                return found
            time.sleep(0.02)

    def dump(self):
        with self.lock:
            return "\n".join("--- %.3f %s\n%s" % (s, d, t.replace("\r\n", "\n")) for s, d, t in self.trace)

    def stop(self):
        super().stop()
        self.sock.close()


def header(text, name):
    """The value of the first header `name` in a SIP text, or None."""
    m = re.search(r"^%s[ \t]*:[ \t]*(.*?)[ \t\r]*$" % re.escape(name), text, re.M | re.I)
    return m.group(1) if m else None
