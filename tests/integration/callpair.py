"""Two console phones in a call on the virtual sound device, with the payload
chosen by the test.

Our phones always prefer GSM, so the offer is narrowed on its way: A calls a
small relay on loopback that hands every SIP datagram on and cuts the INVITE's
m= line down to one payload (plus comfort noise and telephone events). B then
answers with that payload only, and A sends it too. A raw socket on the loopback
interface (root only) can confirm which payloads were on the wire."""
import os
import re
import socket
import struct
import threading
import time

import phonetest

PAYLOADS = {"PCMU": 0, "GSM": 3, "PCMA": 8, "RODAZ-OVO": 120}


def narrow_sdp(datagram, payload):
    """An INVITE's SDP offering only `payload`, 13 and 101; other datagrams unchanged."""
    text = datagram.decode("latin-1")
    if not text.startswith("INVITE ") or "\r\n\r\n" not in text:
        return datagram
    head, body = text.split("\r\n\r\n", 1)
    if "m=audio" not in body:
        return datagram
    keep = {str(payload), "13", "101"}
    lines = []
    for line in body.split("\r\n"):
        m = re.match(r"m=audio (\d+) (\S+)((?: \d+)*)$", line)
        if m:
            listed = [p for p in m.group(3).split() if p in keep]
            line = "m=audio %s %s %s" % (m.group(1), m.group(2), " ".join(listed))
        a = re.match(r"a=(?:rtpmap|fmtp):(\d+) ", line)
        if a and a.group(1) not in keep:
            continue
        lines.append(line)
    body = "\r\n".join(lines)
    head = re.sub(r"(?im)^(content-length|l)\s*:\s*\d+", lambda h: "%s: %d" % (h.group(1), len(body)), head)
    return (head + "\r\n\r\n" + body).encode("latin-1")


class SdpRelay:
    """Hands SIP datagrams between A and B on loopback, narrowing A's offers."""

    def __init__(self, a_port, b_port, payload):
        self.a_port, self.b_port, self.payload = a_port, b_port, payload
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.name = "sdp-relay"
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                data, (host, port) = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            except OSError:
                return
            if port == self.a_port:
                self.sock.sendto(narrow_sdp(data, self.payload), ("127.0.0.1", self.b_port))
            elif port == self.b_port:
                self.sock.sendto(data, ("127.0.0.1", self.a_port))

    def stop(self):
        self.running = False
        self.thread.join(timeout=2)
        self.sock.close()


SO_RCVBUFFORCE = 33
SOL_PACKET = 263
PACKET_STATISTICS = 6


class RtpSniffer:
    """Payload types of the UDP datagrams sent to the given ports on loopback.
    available is False where raw sockets are not allowed."""

    def __init__(self, ports):
        self.ports = set(ports)
        self.seen = {p: {} for p in ports}
        self.arrivals = []  # (seconds since start, port, payload type) of every datagram seen
        self.started = time.time()
        self.dropped = 0  # frames the kernel could not queue for us (the socket was full)
        self.name = "rtp-sniffer"
        self.running = True
        try:
            self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(0x0003))
            self.sock.bind(("lo", 0))
            # It sees every frame on loopback, other tests' too: room for bursts.
            # SO_RCVBUF is capped at net.core.rmem_max; the forced form is not.
            try:
                self.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
            except OSError:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
            self.sock.settimeout(0.2)
            self.available = True
        except (OSError, AttributeError):
            self.available = False
            return
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                frame, addr = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            except OSError:
                return
            if addr[2] != socket.PACKET_HOST:  # loopback shows each frame going out and coming in
                continue
            ip = frame[14:]
            if len(ip) < 20 or ip[0] >> 4 != 4 or ip[9] != 17:
                continue
            udp = ip[(ip[0] & 15) * 4:]
            dport = struct.unpack("!H", udp[2:4])[0]
            rtp = udp[8:]
            if dport in self.ports and len(rtp) >= 12 and rtp[0] >> 6 == 2:
                pt = rtp[1] & 0x7F
                self.seen[dport][pt] = self.seen[dport].get(pt, 0) + 1
                self.arrivals.append((time.time() - self.started, dport, pt))

    def drops(self):
        """Frames dropped since the last call, added to self.dropped (reading resets the kernel's count)."""
        if self.available:
            _, drops = struct.unpack("II", self.sock.getsockopt(SOL_PACKET, PACKET_STATISTICS, 8))
            self.dropped += drops
        return self.dropped

    def stop(self):
        self.running = False
        if self.available:
            self.thread.join(timeout=2)
            self.drops()
            self.sock.close()


def start_pair(name, payload, a_wav, b_wav, cleanup, extra_args=(), playout="adaptive"):
    """Phones A and B with virtual devices (A's microphone plays a_wav, B's b_wav),
    both with the playout mode given ("adaptive" or "fixed"), A calling B through
    the relay, B answering. Returns (a, b, files) once both are connected; files
    maps 'a'/'b' to each phone's recording."""
    scratch = phonetest.scratch_dir(name + "-files")
    files = {"a": os.path.join(scratch, "a_out.wav"), "b": os.path.join(scratch, "b_out.wav")}
    a = phonetest.Phone(name + "-a", audio="virtual", extra_args=["--capture-wav", a_wav, "--playback-wav", files["a"]] + list(extra_args),
                        playout=playout)
    cleanup.append(a)
    b = phonetest.Phone(name + "-b", audio="virtual", extra_args=["--capture-wav", b_wav, "--playback-wav", files["b"]] + list(extra_args),
                        playout=playout)
    cleanup.append(b)
    relay = SdpRelay(a.sip_port, b.sip_port, PAYLOADS[payload])
    cleanup.append(relay)
    target = "dc:127.0.0.1:%d" % relay.port
    a.send("dial " + target)
    b.expect(r"^ring start", timeout=10)
    b.send("answer")
    b.expect(r"^call \d+ connected", timeout=10)
    a.expect(r"^call \d+ connected", timeout=10)
    return a, b, files


def end_pair(a, b):
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    b.expect(r"^call \d+ removed")
    time.sleep(0.5)
    assert a.quit() == 0
    assert b.quit() == 0


def measure(source, sender_recording, receiver_recording, rate=8000):
    """Delay (ms) from the sender's microphone to the receiver's speaker, with the
    envelope and waveform correlations at that delay. The virtual devices noted
    when the sender's microphone and the receiver's speaker started."""
    import audiocheck
    recorded, _ = audiocheck.read_wav(receiver_recording)
    capture = audiocheck.read_times(sender_recording).get("capture")
    output = audiocheck.read_times(receiver_recording).get("output")
    assert capture is not None and output is not None, (sender_recording, receiver_recording)
    offset = (capture - output) * rate // 1000
    assert 0 <= offset < len(recorded), offset
    lag, env_corr, wave_corr = audiocheck.find_delay(source, recorded[offset:])
    return lag * 1000.0 / rate, env_corr, wave_corr, recorded, offset + lag
