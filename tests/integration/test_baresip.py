"""baresip calls the phone and the phone calls baresip, both on loopback."""
import sys
import time

import phonetest
from baresip import Baresip


def main(cleanup):
    peer = Baresip("baresip-peer")
    cleanup.append(peer)
    phone = phonetest.Phone("baresip-phone")
    cleanup.append(phone)

    # baresip calls the phone; the phone answers; baresip hangs up.
    peer.send("/dial sip:bob@127.0.0.1:%d" % phone.sip_port)
    phone.expect(r"^call (\d+) added ")
    phone.expect(r"^ring start")
    phone.send("answer")
    phone.expect(r"^call \d+ connected")
    peer.expect(r"Call established|established", timeout=10)
    time.sleep(1)
    peer.send("/hangup")
    phone.expect(r"^call \d+ removed")

    # The phone calls baresip; baresip answers; the phone hangs up.
    time.sleep(0.5)
    phone.send("dial dc:%s@127.0.0.1:%d" % (peer.name, peer.port))
    peer.expect(r"Incoming call|incoming call", timeout=10)
    peer.send("/accept")
    phone.expect(r"^call \d+ connected")
    time.sleep(1)
    phone.send("hangup")
    phone.expect(r"^call \d+ removed")
    peer.expect(r"terminated|closed|Call with .* terminated", timeout=10)
    time.sleep(2.5)
    assert "sessions=0" in phone.status().string
    assert phone.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
