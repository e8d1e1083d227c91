#!/usr/bin/env python3
"""The windowed phone's figures, beside the console phone's where both apply:

  - at rest over a quiet stretch with its window shown: CPU (% of one core), wake-ups and
    RSS, windowed and console phone measured in alternating rounds;
  - start to the first frame: from the process start until the window is mapped and its
    pixels are on the X server (polled every 2 ms);
  - a key press to the number box repainted: XTest key events, then the number box's
    pixels read back from the X server until they change (median and p99).

    bench/windowed_phone.py [--seconds S] [--rounds R] [--keys N] [--phone build/release/zolu-phone]

Everything runs on a private Xvfb display with openbox. The CPU figure is checked once by
another means: the nanoseconds on the CPU that the scheduler counts for each thread
(/proc/PID/task/TID/schedstat, first field) over the same stretch."""
import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))
sys.path.insert(0, HERE)
try:
    from Xlib import X, display as xdisplay
    from Xlib.ext import xtest
except ImportError:  # Debian's python3-xlib beside another interpreter
    sys.path.append("/usr/lib/python3/dist-packages")
    from Xlib import X, display as xdisplay
    from Xlib.ext import xtest

import idle  # the /proc sampling of the console idle bench

NUMBER_BOX = (7 + 11, 32 + 25, 181, 41)


def find_window(d, title):
    def walk(w):
        try:
            if w.get_wm_name() == title:
                return w
            for c in w.query_tree().children:
                found = walk(c)
                if found:
                    return found
        except Exception:
            return None
        return None
    return walk(d.screen().root)


def area_bytes(d, x, y, w, h):
    return d.screen().root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data


def start_to_first_frame(desk):
    """Seconds from the start until mapped, and until the window's pixels show."""
    d = xdisplay.Display(desk.name)
    black = None
    t0 = time.perf_counter()
    phone = desktop_phone(desk, "frame")
    mapped = painted = None
    try:
        deadline = t0 + 20
        while time.perf_counter() < deadline:
            w = find_window(d, "Zolu-Phone")
            if w and w.get_attributes().map_state == X.IsViewable:
                if mapped is None:
                    mapped = time.perf_counter() - t0
                g = w.get_geometry()
                pos = w.translate_coords(d.screen().root, 0, 0)
                x, y = -pos.x, -pos.y
                sample = area_bytes(d, x + 150, y + 70, 1, 1)
                black = black or bytes(len(sample))
                if sample != black and g.width == 310:
                    painted = time.perf_counter() - t0
                    break
            time.sleep(0.002)
    finally:
        phone.stop()
        d.close()
    return mapped, painted


def desktop_phone(desk, name):
    import desktop
    return desktop.WindowPhone("bench-" + name, desk)


def key_latencies(desk, count):
    """Key press (XTest) to the number box's pixels changed, in ms."""
    d = xdisplay.Display(desk.name)
    phone = desktop_phone(desk, "keys")
    out = []
    try:
        w = find_window(d, "Zolu-Phone")
        pos = w.translate_coords(d.screen().root, 0, 0)
        wx, wy = -pos.x, -pos.y
        desk.click(wx + 100, wy + 80)  # the number box has the focus
        bx, by, bw, bh = NUMBER_BOX
        keys = [d.keysym_to_keycode(ord(c)) for c in "1234567890"]
        for i in range(count):
            if i % 20 == 19:  # keep the box from filling up: select all is not needed, backspace
                for _ in range(19):
                    xtest.fake_input(d, X.KeyPress, d.keysym_to_keycode(0xFF08))
                    xtest.fake_input(d, X.KeyRelease, d.keysym_to_keycode(0xFF08))
                d.sync()
                time.sleep(0.2)
                continue
            before = area_bytes(d, wx + bx, wy + by, bw, bh)
            code = keys[i % len(keys)]
            t0 = time.perf_counter()
            xtest.fake_input(d, X.KeyPress, code)
            d.sync()
            while time.perf_counter() - t0 < 2.0:
                if area_bytes(d, wx + bx, wy + by, bw, bh) != before:
                    out.append((time.perf_counter() - t0) * 1000.0)
                    break
            xtest.fake_input(d, X.KeyRelease, code)
            d.sync()
            time.sleep(0.03)
    finally:
        phone.stop()
        d.close()
    return out


def run_ns(pid):
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def rest(desk, seconds, rounds):
    import phonetest
    rows = {"windowed": [], "console": []}
    check = None
    for r in range(rounds):
        order = ["windowed", "console"] if r % 2 == 0 else ["console", "windowed"]
        for kind in order:
            p = desktop_phone(desk, "rest") if kind == "windowed" else phonetest.Phone("bench-rest-console")
            time.sleep(2.0)
            ns0 = run_ns(p.proc.pid)
            rows[kind].append(idle.sample(p.proc.pid, seconds))
            if kind == "windowed" and check is None:
                check = (run_ns(p.proc.pid) - ns0) / 1e9 / seconds * 100.0
            if kind == "windowed":
                p.stop()
            else:
                p.quit()
    return rows, check


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=60.0)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--keys", type=int, default=200)
    ap.add_argument("--phone", default=os.path.join(SOURCE, "build", "release", "zolu-phone"))
    args = ap.parse_args()
    os.environ["ZOLU_PHONE"] = os.path.abspath(args.phone)
    os.environ.setdefault("ZOLU_SCRATCH", tempfile.mkdtemp(prefix="zolu-bench-window-"))
    os.environ.setdefault("ZOLU_BUILD_DIR", tempfile.mkdtemp(prefix="zolu-bench-shots-"))
    import desktop
    desk = desktop.Display()
    try:
        frames = [start_to_first_frame(desk) for _ in range(5)]
        mapped = statistics.median(f[0] for f in frames if f[0] is not None) * 1000.0
        painted = statistics.median(f[1] for f in frames if f[1] is not None) * 1000.0
        print("start_to_mapped_ms=%.0f start_to_first_frame_ms=%.0f (median of %d starts)" % (mapped, painted,
                                                                                              len(frames)))
        lat = sorted(key_latencies(desk, args.keys))
        if lat:
            p99 = lat[min(len(lat) - 1, int(round(0.99 * (len(lat) - 1))))]
            print("key_to_number_box_ms median=%.2f p99=%.2f (%d keys)" % (statistics.median(lat), p99, len(lat)))
        rows, check = rest(desk, args.seconds, args.rounds)
        for kind in ("windowed", "console"):
            r = rows[kind]
            print("%-8s at rest %.0f s: cpu=%.3f%% of a core wakeups=%.1f/s rss=%.1f MB" % (
                kind, args.seconds, statistics.median(x[2] for x in r), statistics.median(x[0] for x in r),
                statistics.median(x[3] for x in r)))
        cw = statistics.median(x[2] for x in rows["windowed"])
        cc = statistics.median(x[2] for x in rows["console"])
        print("rest_cpu_ratio_windowed_vs_console=%s" % ("%.2f" % (cw / cc) if cc > 0 else "n/a (console used none)"))
        print("check: the first windowed round by scheduler time (schedstat): cpu=%.3f%% of a core" % check)
    finally:
        desk.stop()


if __name__ == "__main__":
    main()
