#!/usr/bin/env python3
"""Two of our phones in a PCMU call with their RTP through a relay that holds each
datagram for a random 0..N ms (uniform, drawn per datagram, so with N above the
40 ms packet spacing packets overtake each other unless --keep-order) and drops a
share of them (1 % by default), for N = 0, 20, 50, 100 and both playout modes.

Per call: mouth-to-ear delay each way (the virtual sound devices: speech into each
microphone, each speaker recorded, cross-correlation as the two-phone audio test
does it, over consecutive 5 s windows of the call; the median is printed, and the
spread of the windows), and from each receiver's `playout` line the packets placed
after their time (late / packets), the sequence numbers it missed (lost) and the
resyncs. A packet that comes after a later one is refused by the receiver as old
and shows only in `lost`; those beyond what the relay dropped are "overtaken", and
the late-packet loss counts them with the late ones. The
modes take turns going first at each N. At the end the issue's goals stand next
to the adaptive figures: with 50 ms of jitter late loss below 1 % and the delay
within 60 ms of the no-jitter delay.

--check-relay captures one call's loopback traffic with tcpdump (kernel
timestamps) and prints the delay each RTP datagram spent in the relay, beside
what the relay itself logged.

Usage: bench/jitter/run.py [--phone PATH] [--seconds S] [--rounds R] [--jitter 0,20,50,100]
                           [--drop 0.01] [--keep-order] [--check-relay]
The phone should be an optimised build (cmake --preset release). Everything stays
on 127.0.0.1."""
import argparse
import os
import shutil
import statistics
import struct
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
import udprelay  # noqa: E402

FIXTURE = os.path.join(SOURCE, "tests", "fixtures", "media", "speech_8k.wav")
RATE = 8000
WINDOW_S = 5
GOAL_LATE = 0.01
GOAL_EXTRA_MS = 60.0


def speech_file(scratch, seconds, reverse=False):
    samples, _ = audiocheck.read_wav(FIXTURE)
    if reverse:
        samples = samples[::-1]
    path = os.path.join(scratch, "speech_%s.wav" % ("b" if reverse else "a"))
    repeats = int(seconds * RATE / len(samples)) + 2
    audiocheck.write_wav(path, list(samples) * repeats)
    return path


def window_delays(source, sender_file, receiver_file, seconds):
    """Mouth-to-ear delay (ms) of each 5 s window of the source that was spoken and
    played within the call; windows whose envelopes do not match are left out."""
    recorded, _ = audiocheck.read_wav(receiver_file)
    capture = audiocheck.read_times(sender_file).get("capture")
    output = audiocheck.read_times(receiver_file).get("output")
    if capture is None or output is None:
        return []
    offset = (capture - output) * RATE // 1000
    out = []
    w = WINDOW_S * RATE
    for k in range(0, int((seconds - 2) * RATE) - w, w):
        start = offset + k
        if start < 0 or start + w + RATE > len(recorded):
            continue
        lag, env_corr, _ = audiocheck.find_delay(source[k:k + w], recorded[start:], max_lag_s=1.5)
        if env_corr >= 0.8:
            out.append(lag * 1000.0 / RATE)
    return out


class Capture:
    """tcpdump on lo for the relay's ports, with the kernel's timestamps."""

    def __init__(self, path, ports):
        self.path = path
        expr = " or ".join("udp port %d" % p for p in ports)
        self.proc = subprocess.Popen(["tcpdump", "-i", "lo", "-n", "-U", "-B", "8192", "-w", path,
                                      "--time-stamp-precision=micro", expr],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        line = self.proc.stderr.readline()  # "listening on lo ..." once it captures
        if "listening" not in line:
            raise RuntimeError("tcpdump: %s" % line.strip())

    def stop(self):
        time.sleep(0.3)
        self.proc.terminate()
        self.proc.wait(timeout=5)


def read_pcap(path):
    """(seconds, source port, destination port, UDP payload) of each IPv4/UDP frame."""
    out = []
    with open(path, "rb") as f:
        header = f.read(24)
        magic, = struct.unpack("<I", header[:4])
        endian = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
        nano = magic in (0xA1B23C4D, 0x4D3CB2A1)
        linktype = struct.unpack(endian + "I", header[20:24])[0]
        while True:
            rec = f.read(16)
            if len(rec) < 16:
                break
            sec, frac, incl, _ = struct.unpack(endian + "IIII", rec)
            frame = f.read(incl)
            ip = frame[14:] if linktype == 1 else frame[16:] if linktype == 113 else frame[4:]
            if len(ip) < 28 or ip[0] >> 4 != 4 or ip[9] != 17:
                continue
            udp = ip[(ip[0] & 15) * 4:]
            sport, dport = struct.unpack("!HH", udp[:4])
            out.append((sec + frac / (1e9 if nano else 1e6), sport, dport, udp[8:]))
    return out


def relay_delays_from_capture(path, relay):
    """Per direction, the time each RTP datagram spent in the relay: from its arrival
    at the relay's inbound socket to its leaving by the outbound one, matched by SSRC
    and sequence number (each is seen once on lo)."""
    arrived, result = {}, {0: [], 1: []}
    # Direction 0 (A to B) comes in at toward_b and leaves by toward_a; 1 the other way.
    inbound = {relay.port_toward_b: 0, relay.port_toward_a: 1}
    outbound = {relay.port_toward_a: 0, relay.port_toward_b: 1}
    for t, sport, dport, data in read_pcap(path):
        if len(data) < 12 or data[0] >> 6 != 2:
            continue
        key = struct.unpack("!HI", data[2:4] + data[8:12])
        if dport in inbound and sport not in outbound:
            arrived.setdefault((inbound[dport], key), t)
        elif sport in outbound:
            d = outbound[sport]
            if (d, key) in arrived:
                result[d].append((t - arrived.pop((d, key))) * 1000.0)
    return result


def spread_text(values):
    if not values:
        return "none"
    v = sorted(values)
    p95 = v[min(len(v) - 1, int(len(v) * 0.95))]
    return "n=%d min %.1f median %.1f mean %.1f p95 %.1f max %.1f ms" % (len(v), v[0], statistics.median(v),
                                                                          statistics.mean(v), p95, v[-1])


def one_call(n_ms, mode, args, scratch, seed, capture_path=None):
    """One call with N ms of jitter in the given mode; a dict of figures."""
    a_wav = speech_file(scratch, args.seconds + 10)
    b_wav = speech_file(scratch, args.seconds + 10, reverse=True)
    files = {"a": os.path.join(scratch, "a_out.wav"), "b": os.path.join(scratch, "b_out.wav")}
    cleanup = []
    capture = None
    try:
        a = phonetest.Phone("jitter-a", audio="virtual", playout=mode,
                            extra_args=["--capture-wav", a_wav, "--playback-wav", files["a"]])
        cleanup.append(a)
        b = phonetest.Phone("jitter-b", audio="virtual", playout=mode,
                            extra_args=["--capture-wav", b_wav, "--playback-wav", files["b"]])
        cleanup.append(b)
        media = udprelay.JitterRelay(max_delay_ms=n_ms, drop=args.drop, seed=seed, keep_order=args.keep_order)
        cleanup.append(media)
        pcmu = callpair.PAYLOADS["PCMU"]
        sip = udprelay.SipRelay(b.sip_port, media=media, media_kind="audio",
                                edit=lambda d, data: callpair.narrow_sdp(data, pcmu) if d == "A>B" else data)
        cleanup.append(sip)
        if capture_path:
            capture = Capture(capture_path, [media.port_toward_a, media.port_toward_b])
        a.send("dial dc:127.0.0.1:%d" % sip.port)
        b.expect(r"^ring start", timeout=15)
        b.send("answer")
        b.expect(r"^call \d+ connected", timeout=15)
        a.expect(r"^call \d+ connected", timeout=15)
        time.sleep(args.seconds)
        # B plays what A says (A to B), A what B says.
        heard = {"A->B": phonetest.playout_figures(b), "B->A": phonetest.playout_figures(a)}
        callpair.end_pair(a, b)
        cleanup = [media, sip]
        if capture:
            capture.stop()
        a_source = audiocheck.read_wav(a_wav)[0]
        b_source = audiocheck.read_wav(b_wav)[0]
        delays = {"A->B": window_delays(a_source, files["a"], files["b"], args.seconds),
                  "B->A": window_delays(b_source, files["b"], files["a"], args.seconds)}
        logged = {0: [(s - r) * 1000.0 for d, _, r, s in media.log if d == 0],
                  1: [(s - r) * 1000.0 for d, _, r, s in media.log if d == 1]}
        return {"playout": heard, "delays": delays, "dropped": list(media.dropped),
                "forwarded": list(media.forwarded), "reordered": list(media.reordered), "logged": logged,
                "relay": media}
    finally:
        if capture and capture.proc.poll() is None:
            capture.proc.kill()
        phonetest.stop_all(cleanup)


def late_share(figures):
    return figures["late"] / figures["packets"] if figures.get("packets") else None


def overtaken(run, direction):
    """Sequence numbers the receiver missed that the relay did not drop: packets that
    came after a later one, which the receiver refuses as old."""
    i = 0 if direction == "A->B" else 1
    return max(0, run["playout"][direction]["lost"] - run["dropped"][i])


def late_loss(run, direction):
    """Packets lost for coming too late: placed after their time (late) or refused
    for coming after a later one (overtaken), of all that the relay passed on."""
    f = run["playout"][direction]
    if not f.get("packets"):
        return None
    over = overtaken(run, direction)
    return (f["late"] + over) / (f["packets"] + over)


def pct(v):
    return "%.2f %%" % (v * 100) if v is not None else "n/a"


def ms(v):
    return "%.1f" % v if v is not None else "-"


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--phone", default=os.path.join(SOURCE, "build", "release", "zolu-phone"))
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--jitter", default="0,20,50,100")
    parser.add_argument("--drop", type=float, default=0.01)
    parser.add_argument("--keep-order", action="store_true")
    parser.add_argument("--check-relay", action="store_true")
    args = parser.parse_args()
    if not os.access(args.phone, os.X_OK):
        sys.exit("no phone at %s (build it with cmake --preset release)" % args.phone)
    phonetest.PHONE = args.phone
    scratch = tempfile.mkdtemp(prefix="zolu-bench-jitter.")
    phonetest.SCRATCH = scratch
    jitters = [int(x) for x in args.jitter.split(",")]
    modes = list(phonetest.PLAYOUT_MODES)
    print("PCMU, %.0f s per call, relay delay uniform 0..N ms per datagram (%s), %.1f %% dropped, "
          "%d round(s), phone %s" % (args.seconds, "order kept" if args.keep_order else "packets may overtake",
                                      args.drop * 100, args.rounds, args.phone))
    print("late: placed after their time / placed; overtaken: refused as older than one before them; "
          "late loss: both / all passed on")
    print("%-4s %-8s %-5s %9s %13s %9s %9s %10s %5s %7s %8s %9s" % (
        "N", "mode", "dir", "delay ms", "window ms", "late", "overtaken", "late loss", "lost", "resyncs", "dropped",
        "reordered"))
    results = {}
    for round_ in range(args.rounds):
        for position, n in enumerate(jitters):
            # Turns from one N to the next and, for each N, from one round to the next.
            order = modes if (round_ + position) % 2 == 0 else modes[::-1]
            for mode in order:
                capture = None
                if args.check_relay and round_ == 0 and n == 50 and mode == order[0]:
                    capture = os.path.join(scratch, "relay.pcap")
                r = one_call(n, mode, args, scratch, seed=1000 * round_ + n, capture_path=capture)
                results.setdefault((n, mode), []).append(r)
                for i, direction in enumerate(("A->B", "B->A")):
                    f = r["playout"][direction]
                    d = r["delays"][direction]
                    print("%-4d %-8s %-5s %9s %13s %9s %9d %10s %5d %7d %8d %9d" % (
                        n, mode, direction, ms(median_or_none(d)),
                        "%.0f-%.0f" % (min(d), max(d)) if d else "-", pct(late_share(f)), overtaken(r, direction),
                        pct(late_loss(r, direction)), f["lost"], f["resyncs"], r["dropped"][i], r["reordered"][i]))
                sys.stdout.flush()
                if capture:
                    captured = relay_delays_from_capture(capture, r["relay"])
                    for i, direction in enumerate(("A->B", "B->A")):
                        print("  relay check N=%d %s: tcpdump %s" % (n, direction, spread_text(captured[i])))
                        print("  relay check N=%d %s: own log %s" % (n, direction, spread_text(r["logged"][i])))

    print("\nMedians over rounds and both directions:")
    summary = {}
    for (n, mode), runs in sorted(results.items()):
        delay = median_or_none([median_or_none(r["delays"][d]) for r in runs for d in ("A->B", "B->A")])
        late = median_or_none([late_loss(r, d) for r in runs for d in ("A->B", "B->A")])
        resyncs = median_or_none([r["playout"][d]["resyncs"] for r in runs for d in ("A->B", "B->A")])
        summary[(n, mode)] = (delay, late)
        print("N=%-4d %-8s mouth-to-ear %s ms, late loss %s, resyncs %s" % (n, mode, ms(delay), pct(late),
                                                                            ms(resyncs)))
    for n in jitters:
        fixed, adaptive = summary.get((n, "fixed")), summary.get((n, "adaptive"))
        if fixed and adaptive and fixed[0] and adaptive[0] is not None:
            print("N=%-4d delay_ratio_adaptive_vs_fixed=%.2f" % (n, adaptive[0] / fixed[0]))

    print("\nGoals (adaptive): with 50 ms of jitter late-packet loss below %.0f %% and mouth-to-ear within %.0f ms "
          "of the no-jitter figure" % (GOAL_LATE * 100, GOAL_EXTRA_MS))
    for mode in modes:
        base, at50 = summary.get((0, mode)), summary.get((50, mode))
        if not base or not at50 or base[0] is None or at50[0] is None:
            print("  %-8s not measured (needs N=0 and N=50)" % mode)
            continue
        extra = at50[0] - base[0]
        late_ok = "n/a" if at50[1] is None else ("met" if at50[1] < GOAL_LATE else "NOT met")
        print("  %-8s N=0 %.1f ms, N=50 %.1f ms: +%.1f ms (%s); late loss %s (%s)" % (
            mode, base[0], at50[0], extra, "met" if extra <= GOAL_EXTRA_MS else "NOT met", pct(at50[1]), late_ok))
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
