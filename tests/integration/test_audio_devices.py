"""The phone's sound devices on a private PulseAudio with two null sinks as
speakers and two microphones (the monitors of two more null sinks, into which
440 Hz and 880 Hz are played). Phone A runs on the SDL backend in a call with
phone B on the virtual device (B's microphone plays 1 kHz). Every tone comes
in 200 ms bursts, so the speech detectors take it for speech.

With no device chosen A plays to the default sink and captures from the default
source, follows both when the defaults change, reopens the default when the
sink in use is unloaded (and the call's audio goes on), and writes no device
name into config.xml. A device chosen by name stays when the default changes,
and when its sink is unloaded the default takes over. Without a mixer, input
volume 50 halves what B hears. The streams carry the application name and the
"phone" role. Skips (77) only where PulseAudio cannot be started."""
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
BURST = 1600  # samples at 8000 Hz on, then as many off
WINDOW = 6400  # two bursts and their pauses


def bursts(hz, seconds, amplitude=8000):
    return [int(amplitude * math.sin(2 * math.pi * hz * i / 8000)) if (i // BURST) % 2 == 0 else 0
            for i in range(int(seconds * 8000))]


def amplitude(samples, hz):
    return 2 * math.sqrt(audiocheck.goertzel(samples, hz))


def start_pulse(cleanup):
    runtime = privatepulse.start(cleanup, [("one", "SinkOne"), ("two", "SinkTwo"), ("mic_low", "MicLow"),
                                           ("mic_high", "MicHigh")])
    pactl("set-default-sink", "one")
    pactl("set-default-source", "mic_low.monitor")
    for hz, sink in ((440, "mic_low"), (880, "mic_high")):
        wav = os.path.join(runtime, "%d.wav" % hz)
        audiocheck.write_wav(wav, bursts(hz, 120.0))
        cleanup.append(phonetest.Process(["paplay", "-d", sink, wav], "paplay-%d" % hz))


def names(kind):
    """Index -> name of the sinks or sources."""
    out = {}
    for line in pactl("list", kind, "short").splitlines():
        cols = line.split("\t")
        if len(cols) > 1:
            out[cols[0]] = cols[1]
    return out


def our_streams(kind, device_key):
    """The phone's playback (sink-inputs) or capture (source-outputs) streams:
    a list of (device name, role) for every one with our application name."""
    devices = names("sinks" if kind == "sink-inputs" else "sources")
    streams = []
    for block in re.split(r"\n(?=\S)", pactl("list", kind)):
        if 'application.name = "Zolu Phone"' not in block:
            continue
        where = re.search(r"^\s*%s: (\d+)" % device_key, block, re.M)
        role = re.search(r'media\.role = "([^"]*)"', block)
        streams.append((devices.get(where.group(1) if where else "", "?"), role.group(1) if role else ""))
    return streams


def wait_streams(kind, device_key, want, what, timeout=8.0):
    deadline = time.time() + timeout
    got = []
    while time.time() < deadline:
        got = our_streams(kind, device_key)
        if got and all(device == want for device, _ in got):
            return got
        time.sleep(0.2)
    raise AssertionError("%s: the phone's streams are on %s, not %s" % (what, got, want))


def playback_on(sink):
    return wait_streams("sink-inputs", "Sink", sink, "playback")


def capture_from(source):
    return wait_streams("source-outputs", "Source", source, "capture")


def heard_on(sink):
    """Level of B's 1 kHz tone and of everything in the sink's monitor."""
    rec = subprocess.Popen(["parec", "--latency-msec=20", "-d", sink + ".monitor", "--format=s16le", "--rate=8000",
                            "--channels=1", "--raw"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    raw = rec.stdout.read(2 * (800 + WINDOW))
    rec.kill()
    rec.wait()
    samples = array.array("h")
    samples.frombytes(raw[: len(raw) // 2 * 2])
    samples = samples[800:800 + WINDOW]  # past the stream's start
    return amplitude(samples, TONE_HZ), audiocheck.rms(samples)


def assert_heard_on(sink, what):
    # A stream that has just moved or reopened may take a moment to fill.
    for _ in range(3):
        tone, level = heard_on(sink)
        if tone > 1000:
            break
    print("%s: B's tone on %s at %.0f, level %.0f" % (what, sink, tone, level))
    assert tone > 1000, (what, sink, tone, level)


def b_hears(recording, settled=None):
    """Amplitudes of 440 Hz and 880 Hz in the last part of B's recording. With `settled`,
    looks again (up to three times) while settled(low, high) is false: a capture stream
    that has just moved may still be draining the old source when the tail is read."""
    # Through A's capture, the wire and B's playout; the recording is flushed
    # once a second.
    for _ in range(3):
        time.sleep(2.5)
        samples, _ = audiocheck.read_wav(recording)
        tail = samples[-WINDOW:]
        low, high = amplitude(tail, 440), amplitude(tail, 880)
        if settled is None or settled(low, high):
            break
    return low, high


def start_call(name, cleanup, **device_settings):
    scratch = phonetest.scratch_dir(name + "-files")
    tone = os.path.join(scratch, "tone.wav")
    audiocheck.write_wav(tone, bursts(TONE_HZ, 60.0))
    recording = os.path.join(scratch, "b_out.wav")
    a = phonetest.Phone(name + "-a", audio="sdl", **device_settings)
    cleanup.append(a)
    b = phonetest.Phone(name + "-b", audio="virtual", extra_args=["--capture-wav", tone, "--playback-wav", recording])
    cleanup.append(b)
    a.send("dial dc:127.0.0.1:%d" % b.sip_port)
    b.expect(r"^ring start", timeout=10)
    b.send("answer")
    b.expect(r"^call \d+ connected", timeout=10)
    a.expect(r"^call \d+ connected", timeout=10)
    return a, b, recording


def end_call(a, b):
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    b.expect(r"^call \d+ removed")
    time.sleep(0.3)
    assert a.quit() == 0, "phone A did not end cleanly"
    assert b.quit() == 0
    with open(os.path.join(a.dir, "config.xml"), newline="", encoding="latin-1") as f:
        return re.search(r"<snddev [^>]*>", f.read()).group(0)


def sink_module(sink):
    for line in pactl("list", "modules", "short").splitlines():
        if "sink_name=%s " % sink in line + " ":
            return line.split("\t")[0]
    raise AssertionError("no module for sink " + sink)


def nothing_chosen(cleanup):
    a, b, recording = start_call("devices-default", cleanup)
    time.sleep(2.0)  # the capture device opening and the first packets
    for device, role in playback_on("one") + capture_from("mic_low.monitor"):
        assert role == "phone", (device, role)
    low, high = b_hears(recording, settled=lambda low, high: low > 1000 and low > 10 * high)
    print("default microphone 440 Hz: B hears 440 Hz at %.0f, 880 Hz at %.0f" % (low, high))
    assert low > 1000 and low > 10 * high, (low, high)
    full_level = low
    assert_heard_on("one", "default sink")

    pactl("set-default-sink", "two")
    pactl("set-default-source", "mic_high.monitor")
    playback_on("two")
    capture_from("mic_high.monitor")
    low, high = b_hears(recording, settled=lambda low, high: high > 1000 and high > 10 * low)
    print("default microphone 880 Hz: B hears 440 Hz at %.0f, 880 Hz at %.0f" % (low, high))
    assert high > 1000 and high > 10 * low, (low, high)
    assert_heard_on("two", "default sink moved")

    # The sink in use goes away: the default (one again) takes over.
    pactl("unload-module", sink_module("two"))
    playback_on("one")
    assert_heard_on("one", "sink in use unloaded")
    snddev = end_call(a, b)
    print("config.xml: " + snddev)
    assert 'capture="" playback="" ring=""' in snddev, snddev
    return full_level


def chosen_device(cleanup, full_level):
    pactl("load-module", "module-null-sink", "sink_name=two", "sink_properties=device.description=SinkTwo")
    pactl("set-default-sink", "one")
    pactl("set-default-source", "mic_low.monitor")
    a, b, recording = start_call("devices-chosen", cleanup, playback_device="SinkTwo", input_volume=50)
    time.sleep(2.0)
    playback_on("two")
    assert_heard_on("two", "chosen sink")
    pactl("set-default-sink", "two")
    pactl("set-default-sink", "one")
    time.sleep(1.0)
    playback_on("two")  # stays where it was chosen

    low, high = b_hears(recording)
    print("input volume 50: B hears 440 Hz at %.0f (at 100: %.0f)" % (low, full_level))
    assert 0.4 < low / full_level < 0.6, (low, full_level)

    pactl("unload-module", sink_module("two"))
    playback_on("one")
    assert_heard_on("one", "chosen sink unloaded")
    snddev = end_call(a, b)
    print("config.xml: " + snddev)
    assert 'playback="SinkTwo"' in snddev, snddev


def main(cleanup):
    start_pulse(cleanup)
    full_level = nothing_chosen(cleanup)
    chosen_device(cleanup, full_level)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
