"""A hand-made SIP caller on loopback with an RTP socket of its own: it offers the
SDP a test gives it, acknowledges the phone's answer, can change the offer with
a re-INVITE, and records every datagram the phone sends to its RTP port."""
import os
import re
import socket
import struct
import threading
import time


class Packet:
    """One datagram as it arrived; an empty one is a keep-alive, not RTP."""

    def __init__(self, at, data):
        self.at = at
        self.length = len(data)
        self.rtp = len(data) >= 12 and data[0] >> 6 == 2
        if self.rtp:
            self.marker = bool(data[1] & 0x80)
            self.payload_type = data[1] & 0x7F
            self.sequence, self.timestamp, self.ssrc = struct.unpack("!HII", data[2:12])
            self.payload = data[12:]

    def __repr__(self):
        if not self.rtp:
            return "<%.2f %d bytes>" % (self.at, self.length)
        return "<%.2f pt=%d m=%d seq=%d ts=%d %d bytes>" % (self.at, self.payload_type, self.marker, self.sequence,
                                                            self.timestamp, len(self.payload))


def audio_sdp(port, media, attributes="", session=""):
    """An offer: `media` is the m=audio line's list and what follows it."""
    return ("v=0\r\no=- 7 1 IN IP4 127.0.0.1\r\ns=peer\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n%s"
            "m=audio %d RTP/AVP %s\r\n%s") % (session, port, media, attributes)


class RtpPeer:
    def __init__(self, phone_port, name="rtp-peer"):
        self.name = name
        self.phone = ("127.0.0.1", phone_port)
        self.sip = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sip.bind(("127.0.0.1", 0))
        self.sip.settimeout(0.2)
        self.rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rtp.bind(("127.0.0.1", 0))
        self.rtp.settimeout(0.2)
        self.rtp_port = self.rtp.getsockname()[1]
        self.call_id = "rtp-peer-%d-%d" % (os.getpid(), id(self))
        self.cseq = 0
        self.to = None
        self.started = time.time()
        self.packets = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._record, daemon=True)
        self.thread.start()

    def _record(self):
        while self.running:
            try:
                data, _ = self.rtp.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            with self.lock:
                self.packets.append(Packet(time.time() - self.started, data))

    def received(self, since=0.0):
        with self.lock:
            return [p for p in self.packets if p.at >= since]

    def now(self):
        return time.time() - self.started

    def _headers(self, method):
        port = self.sip.getsockname()[1]
        to = self.to or "<sip:bob@127.0.0.1:%d>" % self.phone[1]
        return ("Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-p%d-%d\r\nFrom: <sip:peer@127.0.0.1:%d>;tag=peer1\r\n"
                "To: %s\r\nCall-ID: %s\r\nCSeq: %d %s\r\nMax-Forwards: 70\r\n") % (
                    port, os.getpid(), self.cseq, port, to, self.call_id, self.cseq, method)

    def _send(self, method, body=""):
        self.cseq += 1
        port = self.sip.getsockname()[1]
        extra = "Contact: <sip:peer@127.0.0.1:%d>\r\n" % port if method == "INVITE" else ""
        if body:
            extra += "Content-Type: application/sdp\r\n"
        text = "%s sip:bob@127.0.0.1:%d SIP/2.0\r\n%s%sContent-Length: %d\r\n\r\n%s" % (
            method, self.phone[1], self._headers(method), extra, len(body), body)
        self.sip.sendto(text.encode("latin-1"), self.phone)
        return self.cseq

    def _ack(self, cseq):
        port = self.sip.getsockname()[1]
        text = ("ACK sip:bob@127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-a%d\r\n"
                "From: <sip:peer@127.0.0.1:%d>;tag=peer1\r\nTo: %s\r\nCall-ID: %s\r\nCSeq: %d ACK\r\n"
                "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n") % (self.phone[1], port, cseq, port, self.to,
                                                                  self.call_id, cseq)
        self.sip.sendto(text.encode("latin-1"), self.phone)

    def _final(self, cseq, timeout):
        """The final response to request `cseq`, answering anything else the phone sends meanwhile."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                data, _ = self.sip.recvfrom(8192)
            except socket.timeout:
                continue
            text = data.decode("latin-1")
            if not text.startswith("SIP/2.0 "):
                self._answer(text)
                continue
            m = re.search(r"^CSeq:\s*(\d+)", text, re.M | re.I)
            if self.call_id not in text or not m or int(m.group(1)) != cseq:
                continue
            code = int(text.split(" ")[1])
            if code >= 200:
                return code, text
        raise AssertionError("%s: no final response to CSeq %d" % (self.name, cseq))

    def _answer(self, request):
        """200 to whatever request the phone sends in the dialog (a BYE, say)."""
        lines = [l for l in request.split("\r\n") if re.match(r"(?i)(via|from|to|call-id|cseq)\s*:", l)]
        if lines and not request.startswith("ACK "):
            self.sip.sendto(("SIP/2.0 200 OK\r\n%s\r\nContent-Length: 0\r\n\r\n" % "\r\n".join(lines)).encode("latin-1"),
                            self.phone)

    def invite(self, sdp, timeout=10):
        """Sends the offer and acknowledges the answer; returns (code, the answer's SDP body)."""
        cseq = self._send("INVITE", sdp)
        code, text = self._final(cseq, timeout)
        if self.to is None:
            m = re.search(r"^To:\s*(.*?)\r$", text, re.M | re.I)
            self.to = m.group(1)
        self._ack(cseq)
        return code, text.partition("\r\n\r\n")[2]

    def bye(self):
        cseq = self._send("BYE")
        return self._final(cseq, 5)[0]

    def stop(self):
        self.running = False
        self.thread.join(timeout=2)
        self.sip.close()
        self.rtp.close()

    kill = stop
