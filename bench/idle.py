#!/usr/bin/env python3
"""An idle phone: wake-ups per second, CPU and memory over a quiet stretch, and the
time from the quit command to the process's end; our console phone and baresip side
by side, measured in alternating rounds.

    bench/idle.py [--seconds S] [--rounds R] [--pulse] [--phone build/release/zolu-phone]

With --pulse both phones open real sound devices on a private PulseAudio server
(null sinks), as on a desktop: our phone through SDL, baresip through ALSA's pulse
plugin; the server's own wake-ups are counted beside them.

Wake-ups are counted twice, from the scheduler's count of times each thread ran
(/proc/PID/task/TID/schedstat, third field) and from the voluntary context switches
of /proc/PID/task/TID/status; the two should agree. Lines per process, then
whether ours meets the goal of at most 5 wake-ups a second, and
"idle_wakeups_ratio_ours_vs_baresip=X"."""
import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))
TICK = os.sysconf("SC_CLK_TCK")


def threads(pid):
    """{tid: (name, times run, voluntary switches)} of every thread of pid."""
    out = {}
    base = "/proc/%d/task" % pid
    for tid in os.listdir(base):
        try:
            with open(os.path.join(base, tid, "schedstat")) as f:
                runs = int(f.read().split()[2])
            with open(os.path.join(base, tid, "comm")) as f:
                name = f.read().strip()
            voluntary = 0
            with open(os.path.join(base, tid, "status")) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary = int(line.split()[1])
            out[int(tid)] = (name, runs, voluntary)
        except OSError:
            pass
    return out


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def sample(pid, seconds):
    before, cpu0 = threads(pid), cpu_seconds(pid)
    time.sleep(seconds)
    after, cpu1 = threads(pid), cpu_seconds(pid)
    runs = switches = 0
    busiest = []
    for tid, (name, r, v) in after.items():
        r0, v0 = before.get(tid, (name, 0, 0))[1:]
        runs += r - r0
        switches += v - v0
        busiest.append(((r - r0) / seconds, tid, name))
    busiest.sort(reverse=True)
    return runs / seconds, switches / seconds, (cpu1 - cpu0) / seconds * 100.0, rss_mb(pid), busiest[:3]


PULSE = None


def our_phone():
    import phonetest
    if PULSE:
        return phonetest.Phone("idle-phone", audio="sdl", env=PULSE.client_env("a"))
    return phonetest.Phone("idle-phone")


BARESIP_PULSE_CONFIG = """poll_method epoll
sip_listen 127.0.0.1:{port}
net_interface 127.0.0.1
sip_transports udp
audio_source alsa,pulse
audio_player alsa,pulse
audio_alert alsa,pulse
module_path /usr/lib/baresip/modules
module stdio.so
module g711.so
module alsa.so
module_app account.so
module_app menu.so
"""


def baresip():
    from baresip import Baresip
    import baresip as module
    if not PULSE:
        return Baresip("idle-baresip")
    saved, saved_env = module.CONFIG, dict(os.environ)
    module.CONFIG = BARESIP_PULSE_CONFIG
    os.environ.update(PULSE.client_env("b"))
    try:
        return Baresip("idle-baresip")
    finally:
        module.CONFIG = saved
        os.environ.clear()
        os.environ.update(saved_env)


def quit_ms(proc, command):
    start = time.perf_counter()
    proc.send(command)
    proc.proc.wait(timeout=30)
    return (time.perf_counter() - start) * 1000.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--pulse", action="store_true")
    ap.add_argument("--phone", default=os.path.join(SOURCE, "build", "release", "zolu-phone"))
    args = ap.parse_args()
    global PULSE
    if args.pulse:
        sys.path.insert(0, os.path.join(HERE, "call_audio"))
        import pulse_path
        PULSE = pulse_path.PulseServer()
    os.environ["ZOLU_PHONE"] = os.path.abspath(args.phone)
    os.environ.setdefault("ZOLU_SCRATCH", tempfile.mkdtemp(prefix="zolu-bench-idle-"))
    kinds = [("zolu-phone", our_phone, "quit"), ("baresip", baresip, "/quit")]
    figures = {name: [] for name, _, _ in kinds}
    quits = {name: [] for name, _, _ in kinds}
    pulse_wakes = {name: [] for name, _, _ in kinds}
    for round_ in range(args.rounds):
        order = kinds if round_ % 2 == 0 else list(reversed(kinds))
        for name, start, command in order:
            proc = start()
            # Past the start-up, and past the two seconds after the start-up
            # sounds in which our phone keeps its speaker open.
            time.sleep(4.0)
            if PULSE:
                pulse_before = threads(PULSE.proc.pid)
            figures[name].append(sample(proc.proc.pid, args.seconds))
            if PULSE:
                pulse_after = threads(PULSE.proc.pid)
                runs = sum(r for _, r, _ in pulse_after.values()) - sum(r for _, r, _ in pulse_before.values())
                pulse_wakes[name].append(runs / args.seconds)
            quits[name].append(quit_ms(proc, command))
    medians = {}
    for name, _, _ in kinds:
        rows = figures[name]
        wakes = statistics.median(r[0] for r in rows)
        switches = statistics.median(r[1] for r in rows)
        cpu = statistics.median(r[2] for r in rows)
        rss = statistics.median(r[3] for r in rows)
        medians[name] = wakes
        busiest = ", ".join("%s/%d %.1f/s" % (n, tid, w) for w, tid, n in rows[-1][4])
        server = " sound server %.1f/s" % statistics.median(pulse_wakes[name]) if PULSE else ""
        print("%-11s wakeups=%.1f/s (voluntary switches %.1f/s)%s cpu=%.3f%% rss=%.1f MB quit=%.0f ms  busiest: %s"
              % (name, wakes, switches, server, cpu, rss, statistics.median(quits[name]), busiest))
    if PULSE:
        PULSE.stop()
    print("goal_idle_wakeups_at_most_5_per_s=%s (zolu-phone %.1f/s)"
          % ("met" if medians["zolu-phone"] <= 5.0 else "missed", medians["zolu-phone"]))
    if medians["baresip"] > 0:
        print("idle_wakeups_ratio_ours_vs_baresip=%.2f" % (medians["zolu-phone"] / medians["baresip"]))
    else:
        print("idle_wakeups_ratio_ours_vs_baresip=n/a (baresip did not wake)")


if __name__ == "__main__":
    main()
