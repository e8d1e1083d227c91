"""Phone B with the simulated handset adapter (tests/handset): A calls, B's bell
rings with its cadence; lifting B's receiver answers and speech arrives; A hangs
up and B's line gets the busy tone; B hangs up and the signals stop. Then B lifts,
gets dial tone, dials A's number and '#' on the keypad, and A rings.

The adapter library is found through the library path, so no other test sees it;
the test drives it through its control socket and reads its register writes."""
import os
import socket
import sys
import time

import audiocheck
import phonetest

SIM_DIR = os.path.join(phonetest.BUILD, "tests", "handset")
SPEECH = os.path.join(phonetest.SOURCE, "tests", "fixtures", "media", "speech_8k.wav")
RING_ON, RING_OFF = 0x44, 0x11


class Adapter:
    def __init__(self, folder):
        self.control = os.path.join(folder, "handset.sock")
        self.log = os.path.join(folder, "handset.log")
        if os.path.exists(self.log):
            os.remove(self.log)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)

    def env(self):
        return {"LD_LIBRARY_PATH": SIM_DIR, "HXSIM_CONTROL": self.control, "HXSIM_LOG": self.log}

    def send(self, command):
        self.sock.sendto(command.encode(), self.control)

    def writes(self):
        """[(ms, kind, register, value)] in order."""
        out = []
        with open(self.log) as f:
            for line in f:
                ms, kind, reg, value = line.split()
                out.append((int(ms), kind, int(reg), int(value, 16)))
        return out

    def mark(self):
        return len(self.writes())

    def wait_write(self, kind, reg, value, since, timeout=5.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for w in self.writes()[since:]:
                if w[1:] == (kind, reg, value):
                    return w
            time.sleep(0.05)
        raise AssertionError("no write %s%d=0x%x after #%d" % (kind, reg, value, since))


def check_cadence(writes):
    """The bell's DR64 writes: on, off 3 ms later, then 1 s off and 2 s on."""
    ring = [(ms, v) for ms, kind, reg, v in writes if kind == "D" and reg == 64 and v in (RING_ON, RING_OFF)]
    assert len(ring) >= 5, ring
    assert [v for _, v in ring[:5]] == [RING_ON, RING_OFF, RING_ON, RING_OFF, RING_ON], ring
    gaps = [b[0] - a[0] for a, b in zip(ring, ring[1:5])]
    # The thread steps every 10 ms, so each step may come a tick late.
    for gap, want in zip(gaps, (3, 1000, 2000, 1000)):
        assert want <= gap <= want + 150, (gaps, ring)


def tone_on(writes, since):
    """The tone last switched on after `since`: 'dial', 'busy' or None when off."""
    state = None
    timers = {}
    for ms, kind, reg, v in writes[since:]:
        if kind == "D" and reg in (36, 37):
            timers[reg] = v
        if kind == "D" and reg == 33:
            if v == 0x9F:
                on = timers.get(36, 0) | timers.get(37, 0) << 8
                state = "dial" if on == 64000 else "busy" if on == 3000 else "other"
            elif v == 0:
                state = None
    return state


def main(cleanup):
    if not os.path.exists(os.path.join(SIM_DIR, "libHxIpSys.so")):
        phonetest.skip("the simulated handset library is not built")
    a = phonetest.Phone("handset-a", audio="virtual", extra_args=["--capture-wav", SPEECH])
    cleanup.append(a)
    folder = phonetest.scratch_dir("handset-b-adapter")
    adapter = Adapter(folder)
    playback = os.path.join(folder, "b_playback.wav")
    # B completes a plain number with A's address, so digits reach A.
    b = phonetest.Phone("handset-b", audio="virtual", env=adapter.env(),
                        extra_args=["--playback-wav", playback, "--domain", "127.0.0.1:%d" % a.sip_port])
    cleanup.append(b)
    b.expect(r"^handset present")

    # A calls: the bell rings with its cadence.
    start = adapter.mark()
    a.send("dial dc:127.0.0.1:%d" % b.sip_port)
    b.expect(r"^ring start")
    time.sleep(4.3)
    check_cadence(adapter.writes()[start:])

    # Lifting the receiver answers.
    adapter.send("lift")
    b.expect(r"^handset hook off")
    b.expect(r"^ring answered")
    b.expect(r"^call \d+ connected")
    a.expect(r"^call \d+ connected")
    after = adapter.mark()
    time.sleep(0.3)
    assert all(not (k == "D" and r == 64 and v == RING_ON) for _, k, r, v in adapter.writes()[after:]), \
        "the bell stopped"
    time.sleep(3)

    # A hangs up: B, still off hook, hears the busy tone; hanging up stops it.
    mark = adapter.mark()
    a.send("hangup")
    b.expect(r"^call \d+ removed")
    adapter.wait_write("D", 33, 0x9F, mark)
    assert tone_on(adapter.writes(), mark) == "busy", adapter.writes()[mark:]
    mark = adapter.mark()
    adapter.send("hangup")
    b.expect(r"^handset hook on")
    adapter.wait_write("D", 33, 0, mark)
    assert tone_on(adapter.writes(), mark) is None

    # Speech from A's microphone reached B's speaker while the call ran.
    b.send("status")
    b.expect(r"^status ")
    samples, _ = audiocheck.read_wav(playback) if os.path.exists(playback) else ([], 0)
    assert samples and audiocheck.rms(samples) > 300, "no speech at B"

    # B lifts: dial tone; the digits of A's number and '#' dial it; A rings.
    a.wait_idle()
    b.wait_idle()
    mark = adapter.mark()
    adapter.send("lift")
    b.expect(r"^handset hook off")
    adapter.wait_write("D", 33, 0x9F, mark)
    assert tone_on(adapter.writes(), mark) == "dial"
    for key, code in (("4", 4), ("2", 2), ("0", 10), ("#", 12)):
        adapter.send("key %d" % code)
        b.expect(r"^handset key " + ("\\#" if key == "#" else key))
    assert tone_on(adapter.writes(), mark) is None, "the first digit stopped the dial tone"
    b.expect(r"^call \d+ added 420")
    a.expect(r"^ring start")
    a.send("hangup")
    b.expect(r"^call \d+ removed")

    assert b.quit() == 0
    assert a.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
