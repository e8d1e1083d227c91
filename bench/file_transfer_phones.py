#!/usr/bin/env python3
"""Throughput of a file transfer between two zolu-phone --console processes on loopback.

    bench/file_transfer_phones.py [--phone PATH] [--mb 50] [--runs 3] [--drop 0.1]

Prints MB/s (1 MB = 2^20 bytes) from the receiver's accept to its "File received"
line, for a direct transfer, or with --drop through a loopback relay that loses that
share of the transfer datagrams each way. The phone defaults to $ZOLU_PHONE, else the
release build, else the dev build (sanitizers make that one much slower)."""
import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))


def default_phone():
    if os.environ.get("ZOLU_PHONE"):
        return os.environ["ZOLU_PHONE"]
    for preset in ("release", "dev"):
        path = os.path.join(SOURCE, "build", preset, "zolu-phone")
        if os.access(path, os.X_OK):
            return path
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--phone", default=default_phone())
    parser.add_argument("--mb", type=int, default=50)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--drop", type=float, default=None, help="relay the transfer, losing this share each way")
    args = parser.parse_args()
    if not args.phone or not os.access(args.phone, os.X_OK):
        print("no zolu-phone found; build it or pass --phone")
        return 1
    os.environ["ZOLU_PHONE"] = args.phone
    os.environ.setdefault("ZOLU_SCRATCH", tempfile.mkdtemp(prefix="zolu-bench-"))
    import phonetest  # reads the two variables above
    import udprelay

    source = os.path.join(phonetest.scratch_dir("bench-source"), "bench.bin")
    size = args.mb * 1024 * 1024
    with open(source, "wb") as f:
        for _ in range(args.mb):
            f.write(os.urandom(1024 * 1024))

    print("phone %s, %d MiB, %s" % (args.phone, args.mb,
                                     "direct" if args.drop is None else "relay dropping %.0f %% each way" % (args.drop * 100)))
    rates = []
    items = []
    try:
        a = phonetest.Phone("bench-a")
        items.append(a)
        b = phonetest.Phone("bench-b")
        items.append(b)
        port = b.sip_port
        media = None
        if args.drop is not None:
            media = udprelay.MediaRelay(drop=args.drop)
            items.append(media)
            sip = udprelay.SipRelay(b.sip_port, media=media)
            items.append(sip)
            port = sip.port
        for run in range(args.runs):
            a.send("send dc:127.0.0.1:%d %s" % (port, source))
            m = b.expect(r"^chat 2 .* offer (\d+) (\S+) (\d+)$", timeout=15)
            started = time.time()
            b.send("accept %s" % m.group(1))
            b.expect(r"^transfer %s \d+ \d+ %d File received$" % (m.group(1), size), timeout=600)
            seconds = time.time() - started
            a.expect(r"^transfer \d+ \d+ \d+ %d File sent$" % size, timeout=60)
            saved = os.path.join(b.dir, m.group(2))
            if os.path.getsize(saved) != size:
                print("run %d: %s has %d bytes" % (run + 1, saved, os.path.getsize(saved)))
                return 1
            os.remove(saved)
            rates.append(size / 1048576.0 / seconds)
            extra = ""
            if media:
                extra = ", relay forwarded %s dropped %s" % (media.forwarded, media.dropped)
                media.forwarded, media.dropped = [0, 0], [0, 0]
            print("run %d: %.2f s, %.2f MB/s%s" % (run + 1, seconds, rates[-1], extra))
            for _ in range(40):  # the slot lingers a moment after the end
                if "sessions=0" in a.status().string and "sessions=0" in b.status().string:
                    break
                time.sleep(0.25)
    finally:
        for item in reversed(items):
            item.quit() if isinstance(item, phonetest.Phone) else item.stop()
    rates.sort()
    print("median %.2f MB/s (min %.2f, max %.2f) over %d runs" % (rates[len(rates) // 2], rates[0], rates[-1], len(rates)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
