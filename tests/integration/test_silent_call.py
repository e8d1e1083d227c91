"""A call with a silent microphone between the phone and baresip, which hangs up
once it has had no RTP for 8 s: the call must stay up, and the loopback wire must
show the phone's packets reaching baresip at least every 5 s all through the silence.

baresip takes no comfort noise, so what keeps it is silence in the call's codec.
ZOLU_SILENT_CALL_SECONDS sets how long the silence lasts: 600 gives the
ten-minute call; the default of 25 s spans five update periods and three of
baresip's time-outs, which is enough to show the cadence."""
import os
import re
import sys
import time
import wave

import phonetest
from baresip import Baresip
from callpair import RtpSniffer

SECONDS = float(os.environ.get("ZOLU_SILENT_CALL_SECONDS", "25"))
MOST_QUIET_GAP = 6.0  # 5 s, and slack for a loaded machine


def quiet_wav(seconds):
    """baresip ends a call when its file source runs out: one longer than the call."""
    path = os.path.join(phonetest.scratch_dir("silent-call-wav"), "quiet.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(b"\0\0" * int(8000 * seconds))
    return path


def main(cleanup):
    source = "aufile," + quiet_wav(SECONDS + 60)
    peer = Baresip("baresip-silent", source=source, extra_config="rtp_timeout\t\t8\n")
    cleanup.append(peer)
    sniffer = RtpSniffer(peer.rtp_ports)  # what reaches baresip's RTP ports
    cleanup.append(sniffer)
    if not sniffer.available:
        phonetest.skip("raw sockets are not allowed here")
    phone = phonetest.Phone("silent-phone", audio="virtual")  # no capture file: silence
    cleanup.append(phone)

    phone.send("dial dc:%s@127.0.0.1:%d" % (peer.name, peer.port))
    peer.expect(r"Incoming call|incoming call", timeout=10)
    peer.send("/accept")
    phone.expect(r"^call \d+ connected")
    peer.expect(r"Call established|established", timeout=10)
    connected = time.time() - sniffer.started

    deadline = time.time() + SECONDS
    while time.time() < deadline:
        time.sleep(min(5.0, max(deadline - time.time(), 0.0)))
        assert not [l for l in phone.collect(0.1) if " removed" in l], "the call ended:\n" + "\n".join(phone.history)
        ended = [l for l in peer.collect(0.1) if re.search(r"terminated|closed|no .*RTP packets received", l)]
        assert ended == [], "baresip ended the call after %.1f s: %s" % (time.time() - sniffer.started - connected,
                                                                         ended)

    quiet_from = connected + 3  # past the first hangover's audio
    quiet = [t for t, _, _ in sniffer.arrivals if t > quiet_from]
    assert len(quiet) >= SECONDS / 5 - 2, (len(quiet), sniffer.arrivals[-10:])
    edges = [quiet_from] + quiet + [time.time() - sniffer.started]
    longest = max(b - a for a, b in zip(edges, edges[1:]))
    assert longest <= MOST_QUIET_GAP, "%.1f s without RTP from the phone" % longest
    print("silent call: %.0f s, %d packets in the silence, longest gap %.1f s" % (SECONDS, len(quiet), longest))

    phone.send("hangup")
    phone.expect(r"^call \d+ removed")
    peer.expect(r"terminated|closed", timeout=10)
    assert phone.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
