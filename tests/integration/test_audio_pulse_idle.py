"""An idle phone on real sound devices (a private PulseAudio with null sinks)
holds no stream open: the server has none of its playback streams, SDL's audio
thread is gone, and the process sleeps between the supervision ticks instead
of feeding a silent stream hundreds of times a second. A call opens the
speaker again at once: the caller hears the other side's tone, and the stream
carries the phone's name and role. After the call the speaker closes again.
Skips (77) only where PulseAudio cannot be started."""
import array
import math
import os
import re
import subprocess
import sys
import time

import audiocheck
import phonetest
import privatepulse
from privatepulse import pactl

TONE_HZ = 1000
BURST = 1600  # samples at 8000 Hz on, then as many off: the speech detector passes it


def start_pulse(cleanup):
    privatepulse.start(cleanup, [("spk", "Speaker"), ("mic", "Microphone")])
    pactl("set-default-sink", "spk")
    pactl("set-default-source", "mic.monitor")


def our_playback():
    """Roles of the sound server's playback streams that belong to the phone."""
    roles = []
    for block in re.split(r"\n(?=\S)", pactl("list", "sink-inputs")):
        if 'application.name = "Zolu Phone"' in block:
            role = re.search(r'media\.role = "([^"]*)"', block)
            roles.append(role.group(1) if role else "")
    return roles


def wait_for(what, check, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.1)
    raise AssertionError(what)


def threads(pid):
    """{tid: (name, times it ran)}"""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open(os.path.join(base, tid, "comm")) as f:
                name = f.read().strip()
            with open(os.path.join(base, tid, "schedstat")) as f:
                out[tid] = (name, int(f.read().split()[2]))
        except OSError:
            pass
    return out


def assert_idle(phone, what):
    wait_for("%s: the phone still has a playback stream: %s" % (what, our_playback()),
             lambda: not our_playback(), 8.0)
    names = [name for name, _ in threads(phone.proc.pid).values()]
    assert not any(n.startswith("SDLAudio") for n in names), "%s: SDL's audio thread runs: %s" % (what, names)
    before = threads(phone.proc.pid)
    time.sleep(3.0)
    after = threads(phone.proc.pid)
    runs = sum(r for tid, (_, r) in after.items()) - sum(r for tid, (_, r) in before.items() if tid in after)
    # Four supervision ticks a second and little else; a stream kept open
    # costs hundreds.
    print("%s: %d wake-ups in 3 s, threads %s" % (what, runs, sorted(names)))
    assert runs < 60, "%s: %d wake-ups in 3 s" % (what, runs)


def heard_tone(sink, seconds=1.0):
    rec = subprocess.Popen(["parec", "--latency-msec=20", "-d", sink + ".monitor", "--format=s16le", "--rate=8000",
                            "--channels=1", "--raw"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    raw = rec.stdout.read(int(2 * 8000 * seconds))
    rec.kill()
    rec.wait()
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    return 2 * math.sqrt(audiocheck.goertzel(samples[1600:], TONE_HZ))


def main(cleanup):
    start_pulse(cleanup)
    scratch = phonetest.scratch_dir("idle-files")
    tone = os.path.join(scratch, "tone.wav")
    audiocheck.write_wav(tone, [int(8000 * math.sin(2 * math.pi * TONE_HZ * i / 8000)) if (i // BURST) % 2 == 0
                                else 0 for i in range(8000 * 60)])
    a = phonetest.Phone("idle-a", audio="sdl")
    cleanup.append(a)
    assert_idle(a, "after the start")

    b = phonetest.Phone("idle-b", audio="virtual", extra_args=["--capture-wav", tone])
    cleanup.append(b)
    a.send("dial dc:127.0.0.1:%d" % b.sip_port)
    b.expect(r"^ring start", timeout=10)
    b.send("answer")
    a.expect(r"^call \d+ connected", timeout=10)
    wait_for("no playback stream during the call", lambda: our_playback(), 5.0)
    assert all(role == "phone" for role in our_playback()), our_playback()
    level = 0.0
    for _ in range(5):
        level = heard_tone("spk")
        if level > 1000:
            break
    print("during the call: B's tone on the speaker at %.0f" % level)
    assert level > 1000, level
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    a.wait_idle()
    assert_idle(a, "after the call")
    assert a.quit() == 0
    assert b.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
