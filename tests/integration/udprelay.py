"""Loopback UDP relays for the integration tests.

SipRelay sits between a caller and a callee's SIP port and keeps a trace of every
datagram; with a MediaRelay attached it also points the data SDP of file offers
and answers at the media relay, which forwards the transfer datagrams both ways
and can drop a share of them."""
import random
import re
import socket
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


_DATA_LINE = re.compile(rb"^m=data (\d+) udp", re.M)
_LENGTH = re.compile(rb"^(Content-Length|l)([ \t]*:[ \t]*)(\d+)([ \t]*)\r$", re.M | re.I)


def _rewrite_data_port(data, port):
    """The datagram with its m=data port replaced and Content-Length fixed; (data, old port)."""
    head, sep, body = data.partition(b"\r\n\r\n")
    m = _DATA_LINE.search(body)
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
    (seconds, "A>B" or "B>A", text) for every datagram it forwarded."""

    def __init__(self, callee_port, media=None):
        super().__init__()
        self.name = "sip-relay"
        self.sock = _socket()
        self.callee = ("127.0.0.1", callee_port)
        self.caller = None
        self.media = media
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
            if self.media:
                if direction == "A>B":
                    data, old = _rewrite_data_port(data, self.media.port_toward_a)
                    if old:
                        self.media.a = ("127.0.0.1", old)
                else:
                    data, old = _rewrite_data_port(data, self.media.port_toward_b)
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
