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


def timed_calls(target_port, user, calls):
    """INVITE sent to 200 OK received, measured here with a microsecond clock (sipp's
    own response times have a resolution of one millisecond)."""
    import socket
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(5)
    me = "127.0.0.1:%d" % sock.getsockname()[1]
    to = ("127.0.0.1", target_port)
    sdp = ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=audio 40100 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")
    times = []
    for i in range(calls):
        cid = "bench-%d-%d" % (os.getpid(), i)
        head = ("sip:%s@127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP %s;branch=z9hG4bK-%s-%%s\r\n"
                "From: <sip:bench@%s>;tag=b%d\r\nTo: <sip:%s@127.0.0.1:%d>%%s\r\nCall-ID: %s\r\n"
                "Contact: <sip:bench@%s>\r\nMax-Forwards: 70\r\n") % (user, target_port, me, cid, me, i, user,
                                                                     target_port, cid, me)
        invite = ("INVITE " + head % ("i", "") + "CSeq: 1 INVITE\r\nContent-Type: application/sdp\r\n"
                  "Content-Length: %d\r\n\r\n%s") % (len(sdp), sdp)
        start = time.perf_counter()
        sock.sendto(invite.encode(), to)
        tag = ""
        while True:
            data = sock.recv(65535).decode("latin-1")
            if data.startswith("SIP/2.0 200"):
                times.append((time.perf_counter() - start) * 1000.0)
                for line in data.split("\r\n"):
                    if line.lower().startswith("to:") and "tag=" in line:
                        tag = ";tag=" + line.split("tag=")[1].split(";")[0]
                break
            if data.startswith("SIP/2.0 4") or data.startswith("SIP/2.0 5"):
                break
        sock.sendto(("ACK " + head % ("a", tag) + "CSeq: 1 ACK\r\nContent-Length: 0\r\n\r\n").encode(), to)
        sock.sendto(("BYE " + head % ("b", tag) + "CSeq: 2 BYE\r\nContent-Length: 0\r\n\r\n").encode(), to)
        deadline = time.time() + 5
        while time.time() < deadline:
            data = sock.recv(65535).decode("latin-1")
            if data.startswith("SIP/2.0 200") and "BYE" in data:
                break
        time.sleep(0.12)  # an ended call keeps its slot a moment
    sock.close()
    return times


def summary(name, rc, times):
    if not times:
        print("%s: no measurement (sipp exit %d)" % (name, rc))
        return
    times.sort()
    p99 = times[min(len(times) - 1, int(round(0.99 * (len(times) - 1))))]
    tail = "" if rc is None else " (sipp exit %d)" % rc
    print("%-22s calls=%d median=%.3f ms p99=%.3f ms%s" % (name, len(times), statistics.median(times), p99, tail))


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
        precise = timed_calls(phone.sip_port, "bob", args.calls)
    finally:
        phone.kill()
    peer = Baresip("bench-baresip", extra_accounts=";regint=0;answermode=auto")
    try:
        rc2, theirs = run_sipp(peer.port, "bench-baresip", args.calls, args.rate, work)
        precise2 = timed_calls(peer.port, "bench-baresip", args.calls)
    finally:
        peer.stop()
    summary("zolu-phone, sipp", rc, ours)
    summary("baresip, sipp", rc2, theirs)
    summary("zolu-phone, timed", None, precise)
    summary("baresip, timed", None, precise2)


if __name__ == "__main__":
    main()
