"""An auto-answering phone and an INVITE whose sender never sees the 200 (as a
spoofed one would be): the phone repeats its 200 but sends no RTP to the address
in the SDP; once the ACK with the phone's To tag arrives, RTP flows there."""
import math
import os
import socket
import struct
import sys
import time
import wave

import phonetest
import udprelay


def tone_wav(path, seconds=20):
    """A loud 440 Hz tone, so that the capture side has speech-level audio to send."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 8000)))
                               for i in range(8000 * seconds)))


def rtp_within(sock, seconds):
    """Bytes of non-empty datagrams (keep-alives are empty) read within the time."""
    total = 0
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            data, _ = sock.recvfrom(4096)
        except socket.timeout:
            continue
        if data:
            total += len(data)
    return total


def main(cleanup):
    scratch = phonetest.scratch_dir("auto-answer-source")
    wav = os.path.join(scratch, "tone.wav")
    tone_wav(wav)
    phone = phonetest.Phone("auto-answer", autoanswer=True, audio="virtual",
                            extra_args=["--capture-wav", wav, "--playback-wav", os.path.join(scratch, "out.wav")])
    cleanup.append(phone)

    sip = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sip.bind(("127.0.0.1", 0))
    sip.settimeout(0.5)
    media = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    media.bind(("127.0.0.1", 0))
    media.settimeout(0.2)
    port = sip.getsockname()[1]
    target = ("127.0.0.1", phone.sip_port)
    sdp = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio %d RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n") % media.getsockname()[1]
    dialog = ("Via: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-aa1\r\nFrom: <sip:eve@127.0.0.1:%d>;tag=e1\r\n"
              "Call-ID: auto-answer-%d\r\n") % (port, port, os.getpid())
    invite = ("INVITE sip:127.0.0.1:%d SIP/2.0\r\n%sTo: <sip:127.0.0.1:%d>\r\nCSeq: 1 INVITE\r\n"
              "Contact: <sip:eve@127.0.0.1:%d>\r\nMax-Forwards: 70\r\nContent-Type: application/sdp\r\n"
              "Content-Length: %d\r\n\r\n%s") % (phone.sip_port, dialog, phone.sip_port, port, len(sdp), sdp)
    sip.sendto(invite.encode(), target)

    ok = None
    deadline = time.time() + 5
    while ok is None and time.time() < deadline:
        try:
            data, _ = sip.recvfrom(8192)
        except socket.timeout:
            continue
        if data.startswith(b"SIP/2.0 200 "):
            ok = data.decode("latin-1")
    assert ok is not None, "no 200 to the INVITE"
    phone.expect(r"^call \d+ connected")

    # Unacknowledged: the 200 is repeated, nothing goes to the SDP's address.
    before = rtp_within(media, 4.0)
    assert before == 0, "%d bytes of RTP before the ACK" % before

    to = udprelay.header(ok, "To")
    assert "tag=" in to, to
    sip.sendto(("ACK sip:127.0.0.1:%d SIP/2.0\r\n%sTo: %s\r\nCSeq: 1 ACK\r\nMax-Forwards: 70\r\n"
                "Content-Length: 0\r\n\r\n" % (phone.sip_port, dialog.replace("aa1", "aa2"), to)).encode(), target)
    after = rtp_within(media, 3.0)
    assert after > 1000, "only %d bytes of RTP after the ACK" % after
    print("RTP before the ACK: %d bytes, in 3 s after it: %d bytes" % (before, after))

    phone.send("hangup")
    phone.wait_idle()
    assert phone.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
