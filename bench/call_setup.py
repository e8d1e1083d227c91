#!/usr/bin/env python3
"""Call set-up time on loopback: sipp places N calls (INVITE sent to 200 OK received)
to an auto-answering zolu-phone, then the same to baresip with auto answer, and prints
median and 99th percentile of each.

    bench/call_setup.py [--calls N] [--rate CPS] [--phone build/release/zolu-phone]

Every call ends with a BYE; the phone keeps an ended call's slot for 2 s, so the rate
stays below 20 / 2.3 s to keep clear of its 20 slots."""
import argparse
import csv
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "integration"))


def run_sipp(target_port, user, calls, rate, workdir):
    import phonetest
    port = phonetest.free_udp_port()
    media = phonetest.free_udp_port()
    cmd = ["sipp", "-i", "127.0.0.1", "-p", str(port), "-mi", "127.0.0.1", "-mp", str(media), "-nostdin",
           "-sf", os.path.join(SOURCE, "tests", "integration", "sipp", "uac_call.xml"), "-s", user,
           "-m", str(calls), "-r", str(rate), "-l", "12", "-trace_rtt", "-rtt_freq", "1",
           "127.0.0.1:%d" % target_port]
    r = subprocess.run(cmd, cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)
    times = []
    for path in glob.glob(os.path.join(workdir, "*_rtt.csv")):
        with open(path) as f:
            for row in csv.reader(f, delimiter=";"):
                if len(row) >= 3 and row[0][:1].isdigit():
                    try:
                        times.append(float(row[2]))  # response time 1, ms
                    except ValueError:
                        pass
        os.remove(path)
    return r.returncode, times


def summary(name, rc, times):
    if not times:
        print("%s: no measurement (sipp exit %d)" % (name, rc))
        return
    times.sort()
    p99 = times[min(len(times) - 1, int(round(0.99 * (len(times) - 1))))]
    print("%-22s calls=%d median=%.3f ms p99=%.3f ms (sipp exit %d)" % (name, len(times), statistics.median(times), p99, rc))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--calls", type=int, default=1000)
    ap.add_argument("--rate", type=float, default=8.0)
    ap.add_argument("--phone", default=os.path.join(SOURCE, "build", "release", "zolu-phone"))
    args = ap.parse_args()
    if not shutil.which("sipp"):
        sys.exit("sipp is not installed")
    os.environ["ZOLU_PHONE"] = os.path.abspath(args.phone)
    os.environ.setdefault("ZOLU_SCRATCH", tempfile.mkdtemp(prefix="zolu-bench-"))
    import phonetest
    from baresip import Baresip

    work = tempfile.mkdtemp(prefix="zolu-bench-sipp-")
    phone = phonetest.Phone("bench-phone", autoanswer=True)
    try:
        rc, ours = run_sipp(phone.sip_port, "bob", args.calls, args.rate, work)
    finally:
        phone.kill()
    peer = Baresip("bench-baresip", extra_accounts=";regint=0;answermode=auto")
    try:
        rc2, theirs = run_sipp(peer.port, "bench-baresip", args.calls, args.rate, work)
    finally:
        peer.stop()
    summary("zolu-phone callee", rc, ours)
    summary("baresip callee", rc2, theirs)


if __name__ == "__main__":
    main()
