#!/usr/bin/env python3
"""Figures of a two-phone call on loopback.

1. Per payload, our two phones on the virtual sound device (speech from a WAV
   file, the output recorded): mouth-to-ear delay each way and CPU seconds per
   minute of call for each phone.
2. Our phones and two baresip processes in a PCMU call through the same private
   PulseAudio server (null sinks at 8000 Hz), in alternating rounds: mouth-to-ear
   each way measured the same way for both (pulse_path.py: speech into each
   microphone sink, each speaker sink's monitor recorded, cross-correlation),
   CPU seconds per minute per process and the sound server's during the call,
   then the ratios ours / baresip.

Usage: bench/call_audio/run.py [--phone PATH] [--seconds N] [--rounds R] [PAYLOAD ...]
The phone should be an optimised build (cmake --preset release). Everything stays
on 127.0.0.1."""
import argparse
import os
import shutil
import subprocess
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))

import audiocheck  # noqa: E402
import callpair  # noqa: E402
import phonetest  # noqa: E402
import pulse_path  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
FIXTURE = os.path.join(SOURCE, "tests", "fixtures", "media", "speech_8k.wav")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def speech_file(scratch, seconds, reverse=False):
    samples, _ = audiocheck.read_wav(FIXTURE)
    if reverse:
        samples = samples[::-1]
    path = os.path.join(scratch, "speech_%s.wav" % ("b" if reverse else "a"))
    repeats = int(seconds * 8000 / len(samples)) + 2
    audiocheck.write_wav(path, list(samples) * repeats)
    return path


def our_call(payload, seconds, scratch):
    a_wav, b_wav = speech_file(scratch, seconds + 10), speech_file(scratch, seconds + 10, reverse=True)
    cleanup = []
    try:
        a, b, files = callpair.start_pair("bench-" + payload.lower(), payload, a_wav, b_wav, cleanup)
        pids = [a.proc.pid, b.proc.pid]
        before = [cpu_seconds(p) for p in pids]
        time.sleep(seconds)
        used = [(cpu_seconds(p) - b0) * 60.0 / seconds for p, b0 in zip(pids, before)]
        callpair.end_pair(a, b)
        # 8 s of each side's speech is plenty for the lag, and quick to correlate.
        a_source = audiocheck.read_wav(a_wav)[0][:8 * 8000]
        b_source = audiocheck.read_wav(b_wav)[0][:8 * 8000]
        delays = [callpair.measure(a_source, files["a"], files["b"])[:3],
                  callpair.measure(b_source, files["b"], files["a"])[:3]]
        return used, delays
    finally:
        phonetest.stop_all(cleanup)


BARESIP_CONFIG = """poll_method epoll
sip_listen 127.0.0.1:{port}
sip_trans_def udp
net_interface 127.0.0.1
audio_source alsa,pulse
audio_player alsa,pulse
audio_alert alsa,pulse
rtp_ports {rtp}-{rtp_end}
module_path /usr/lib/baresip/modules
module g711.so
module alsa.so
module_app account.so
module_app menu.so
"""


class Baresip:
    """One baresip process on the PulseAudio server, with its side's devices."""

    def __init__(self, side, server, scratch, dial=None):
        d = os.path.join(scratch, "baresip-" + side)
        os.makedirs(d, exist_ok=True)
        self.port = phonetest.free_udp_port()
        rtp = phonetest.free_udp_port()
        with open(os.path.join(d, "config"), "w") as f:
            f.write(BARESIP_CONFIG.format(port=self.port, rtp=rtp, rtp_end=rtp + 20))
        with open(os.path.join(d, "accounts"), "w") as f:
            f.write("<sip:%s@127.0.0.1:%d>;regint=0;answermode=auto;audio_codecs=PCMU\n" % (side, self.port))
        self.log = os.path.join(scratch, "baresip-%s.log" % side)
        args = ["baresip", "-f", d] + (["-e", "/dial " + dial] if dial else [])
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=open(self.log, "w"),
                                     stderr=subprocess.STDOUT, env=dict(server.env, **server.client_env(side)))

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def pulse_call(kind, server, seconds, scratch):
    """One PCMU call of our phones or of baresip through the server: ((A->B, B->A)
    mouth-to-ear, [CPU s/min of A, B], sound server CPU s/min)."""
    speech_a = audiocheck.read_wav(speech_file(scratch, seconds + 10))[0]
    speech_b = audiocheck.read_wav(speech_file(scratch, seconds + 10, reverse=True))[0]
    cleanup = []
    try:
        if kind == "zolu-phone":
            a = phonetest.Phone("bench-pulse-a", audio="sdl", env=server.client_env("a"))
            cleanup.append(a)
            b = phonetest.Phone("bench-pulse-b", audio="sdl", autoanswer=True, env=server.client_env("b"))
            cleanup.append(b)
            relay = callpair.SdpRelay(a.sip_port, b.sip_port, callpair.PAYLOADS["PCMU"])
            cleanup.append(relay)
            a.send("dial dc:127.0.0.1:%d" % relay.port)
            a.expect(r"^call \d+ connected", timeout=15)
            procs = [a.proc, b.proc]
        else:
            b = Baresip("b", server, scratch)
            cleanup.append(b)
            time.sleep(1.0)
            a = Baresip("a", server, scratch, dial="sip:b@127.0.0.1:%d" % b.port)
            cleanup.append(a)
            deadline = time.time() + 15
            while "Call established" not in open(a.log, errors="replace").read():
                if time.time() > deadline:
                    raise RuntimeError("baresip call not established (see %s)" % a.log)
                time.sleep(0.1)
            procs = [a.proc, b.proc]
        time.sleep(1.0)  # past the call's first packets
        before = [cpu_seconds(p.pid) for p in procs]
        pulse_before = cpu_seconds(server.proc.pid)
        delays = pulse_path.measure(server, seconds, speech_a, speech_b)
        cpu = [(cpu_seconds(p.pid) - b0) * 60.0 / seconds for p, b0 in zip(procs, before)]
        pulse_cpu = (cpu_seconds(server.proc.pid) - pulse_before) * 60.0 / seconds
        if kind == "zolu-phone":
            # Where the delay is: the playout distance, the device after it, and what moved it.
            for phone in (a, b):
                phone.send("playout")
                print("  %s: %s" % (phone.name, phone.expect(r"^playout .*$").group(0)))
        return delays, cpu, pulse_cpu
    finally:
        phonetest.stop_all(cleanup)


def delay_text(d):
    return "%.1f (corr %.2f)" % d if d else "no speech"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--phone", default=os.path.join(SOURCE, "build", "release", "zolu-phone"))
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("payloads", nargs="*", default=list(callpair.PAYLOADS))
    args = parser.parse_args()
    if not os.access(args.phone, os.X_OK):
        sys.exit("no phone at %s (build it with cmake --preset release)" % args.phone)
    phonetest.PHONE = args.phone
    scratch = tempfile.mkdtemp(prefix="zolu-bench-call.")
    phonetest.SCRATCH = scratch
    print("virtual sound device, %.0f s per payload, phone %s" % (args.seconds, args.phone))
    print("%-10s %12s %12s %12s %12s" % ("payload", "A->B ms", "B->A ms", "CPU A s/min", "CPU B s/min"))
    for payload in args.payloads:
        cpu, delays = our_call(payload, args.seconds, scratch)
        print("%-10s %12.1f %12.1f %12.3f %12.3f" % (payload, delays[0][0], delays[1][0], cpu[0], cpu[1]))

    if not shutil.which("pulseaudio") or not shutil.which("baresip"):
        print("PulseAudio path: not measured (pulseaudio or baresip missing)")
        return
    print("\nPCMU through PulseAudio (null sinks at 8000 Hz), %.0f s per call, %d rounds each" %
          (args.seconds, args.rounds))
    print("%-11s %22s %22s %9s %9s %11s" % ("", "A->B ms", "B->A ms", "CPU A", "CPU B", "PulseAudio"))
    server = pulse_path.PulseServer()
    results = {"zolu-phone": [], "baresip": []}
    try:
        for round_ in range(args.rounds):
            for kind in (("zolu-phone", "baresip") if round_ % 2 == 0 else ("baresip", "zolu-phone")):
                try:
                    delays, cpu, pulse_cpu = pulse_call(kind, server, args.seconds, scratch)
                except RuntimeError as e:
                    print("%-11s %s" % (kind, e))
                    continue
                results[kind].append((delays, cpu, pulse_cpu))
                print("%-11s %22s %22s %9.3f %9.3f %11.3f" % (kind, delay_text(delays[0]), delay_text(delays[1]),
                                                               cpu[0], cpu[1], pulse_cpu))
    finally:
        server.stop()

    def median(kind, pick):
        values = [v for v in (pick(r) for r in results[kind]) if v is not None]
        return statistics.median(values) if values else None
    figures = {}
    for kind in results:
        figures[kind] = {
            "delay": median(kind, lambda r: statistics.mean(d[0] for d in r[0] if d) if any(r[0]) else None),
            "cpu": median(kind, lambda r: statistics.mean(r[1])),
            "pulse": median(kind, lambda r: r[2]),
        }
        print("%-11s median mouth-to-ear %s ms, CPU per process %s s/min, sound server %s s/min" % (
            kind, *("%.1f" % v if v is not None else "-" for v in (figures[kind]["delay"], figures[kind]["cpu"],
                                                                     figures[kind]["pulse"]))))
    for key in ("delay", "cpu", "pulse"):
        ours, theirs = figures["zolu-phone"][key], figures["baresip"][key]
        if ours is not None and theirs:
            print("%s_ratio_ours_vs_baresip=%.2f" % (key, ours / theirs))
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
