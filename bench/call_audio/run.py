#!/usr/bin/env python3
"""Figures of a two-phone call on loopback, per payload: mouth-to-ear delay and
CPU seconds (user + system, both phones) per minute of call; and the same CPU
figure for two baresip processes in a G.711 (PCMU) call in the same run.

Usage: bench/call_audio/run.py [--phone PATH] [--seconds N] [PAYLOAD ...]
The phone should be an optimised build (cmake --preset release). Our phones use
the virtual sound device (speech from a WAV file, output recorded); baresip
reads the same speech with its aufile module and plays into a private
PulseAudio null sink, the only real-time player its Debian build has without a
sound card. Everything stays on 127.0.0.1."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))

import audiocheck  # noqa: E402
import callpair  # noqa: E402
import phonetest  # noqa: E402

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
        before = sum(cpu_seconds(p) for p in pids)
        time.sleep(seconds)
        used = sum(cpu_seconds(p) for p in pids) - before
        callpair.end_pair(a, b)
        # 8 s of each side's speech is plenty for the lag, and quick to correlate.
        a_source = audiocheck.read_wav(a_wav)[0][:8 * 8000]
        b_source = audiocheck.read_wav(b_wav)[0][:8 * 8000]
        delays = [callpair.measure(a_source, files["a"], files["b"])[:3],
                  callpair.measure(b_source, files["b"], files["a"])[:3]]
        return used * 60.0 / seconds, delays
    finally:
        for item in reversed(cleanup):
            try:
                item.kill() if isinstance(item, phonetest.Phone) else item.stop()
            except Exception as e:  # noqa: BLE001
                print("cleanup: %s" % e)


BARESIP_CONFIG = """poll_method epoll
sip_listen 127.0.0.1:{port}
sip_trans_def udp
net_interface 127.0.0.1
audio_source aufile,{wav}
audio_player alsa,pulse
audio_alert alsa,pulse
rtp_ports {rtp}-{rtp_end}
module_path /usr/lib/baresip/modules
module g711.so
module aufile.so
module alsa.so
module_app account.so
module_app menu.so
"""


def start_pulse(runtime):
    os.makedirs(os.path.join(runtime, "pulse"), exist_ok=True)
    os.makedirs(os.path.join(runtime, "home"), exist_ok=True)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=os.path.join(runtime, "home"),
               PULSE_SERVER="unix:%s/pulse/native" % runtime)
    proc = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                             "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr",
                             "-L", "module-native-protocol-unix socket=%s/pulse/native auth-anonymous=1" % runtime,
                             "-L", "module-null-sink sink_name=bench_null"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    for _ in range(50):
        if subprocess.call(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env) == 0:
            return proc, env
        time.sleep(0.1)
    proc.kill()
    proc.wait()
    return None, env


def baresip_call(seconds, scratch):
    if not shutil.which("baresip") or not shutil.which("pulseaudio"):
        return None, "baresip or pulseaudio missing"
    runtime = tempfile.mkdtemp(prefix="zolu-bench-pulse.")
    pulse, env = start_pulse(runtime)
    if not pulse:
        return None, "PulseAudio did not start"
    procs = []
    try:
        wavs = {"a": speech_file(scratch, seconds + 10), "b": speech_file(scratch, seconds + 10, reverse=True)}
        ports = {"a": phonetest.free_udp_port(), "b": phonetest.free_udp_port()}
        for i, side in enumerate("ab"):
            d = os.path.join(scratch, "baresip-" + side)
            os.makedirs(d, exist_ok=True)
            rtp = phonetest.free_udp_port()
            with open(os.path.join(d, "config"), "w") as f:
                f.write(BARESIP_CONFIG.format(port=ports[side], wav=wavs[side], rtp=rtp, rtp_end=rtp + 20))
            with open(os.path.join(d, "accounts"), "w") as f:
                f.write("<sip:%s@127.0.0.1:%d>;regint=0;answermode=auto;audio_codecs=PCMU\n" % (side, ports[side]))
        logs = {side: open(os.path.join(scratch, "baresip-%s.log" % side), "w") for side in "ab"}
        procs.append(subprocess.Popen(["baresip", "-f", os.path.join(scratch, "baresip-b")], stdin=subprocess.DEVNULL,
                                      stdout=logs["b"], stderr=subprocess.STDOUT, env=env))
        time.sleep(1.0)
        procs.append(subprocess.Popen(["baresip", "-f", os.path.join(scratch, "baresip-a"), "-e",
                                       "/dial sip:b@127.0.0.1:%d" % ports["b"]], stdin=subprocess.DEVNULL,
                                      stdout=logs["a"], stderr=subprocess.STDOUT, env=env))
        deadline = time.time() + 10
        while time.time() < deadline:
            with open(logs["a"].name, errors="replace") as f:
                if "Call established" in f.read():
                    break
            time.sleep(0.1)
        else:
            return None, "baresip call not established (see %s)" % logs["a"].name
        pids = [p.pid for p in procs]
        before = sum(cpu_seconds(p) for p in pids)
        pulse_before = cpu_seconds(pulse.pid)
        time.sleep(seconds)
        used = sum(cpu_seconds(p) for p in pids) - before
        pulse_used = cpu_seconds(pulse.pid) - pulse_before
        return (used * 60.0 / seconds, pulse_used * 60.0 / seconds), None
    finally:
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        pulse.terminate()
        pulse.wait()
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--phone", default=os.path.join(SOURCE, "build", "release", "zolu-phone"))
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("payloads", nargs="*", default=list(callpair.PAYLOADS))
    args = parser.parse_args()
    if not os.access(args.phone, os.X_OK):
        sys.exit("no phone at %s (build it with cmake --preset release)" % args.phone)
    phonetest.PHONE = args.phone
    scratch = tempfile.mkdtemp(prefix="zolu-bench-call.")
    phonetest.SCRATCH = scratch
    print("call of %.0f s per payload, phone %s" % (args.seconds, args.phone))
    print("%-10s %12s %12s %14s" % ("payload", "A->B ms", "B->A ms", "CPU s/min"))
    for payload in args.payloads:
        cpu, delays = our_call(payload, args.seconds, scratch)
        print("%-10s %12.1f %12.1f %14.3f" % (payload, delays[0][0], delays[1][0], cpu))
    figures, problem = baresip_call(args.seconds, scratch)
    if figures:
        print("%-10s %12s %12s %14.3f   (PulseAudio server: %.3f s/min more)" % ("baresip", "-", "-", figures[0], figures[1]))
    else:
        print("baresip: not measured (%s)" % problem)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
