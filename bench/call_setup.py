#!/usr/bin/env python3
"""Call set-up time on loopback, INVITE sent to 200 OK received, for an auto-answering
zolu-phone and an auto-answering baresip running side by side. The calls go in blocks
that alternate between the two (and which one goes first), so that the machine's load
falls on both alike; the script prints median and 99th percentile per callee and the
ratio of the medians (ours / baresip), three ways:
- sipp's own response times (column response_time_ms of its *_rtt.csv, 1 ms steps);
- a client here with a microsecond clock;
- with --capture (needs tcpdump and root), the kernel's timestamps of the INVITE and
  the 200 on the loopback interface, which checks the two above.

    bench/call_setup.py [--calls N] [--blocks B] [--rate CPS] [--capture] [--phone PATH]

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
            rows = list(csv.reader(f, delimiter=";"))
        # The first line names the columns: Date_ms;response_time_ms;rtd_no.
        column = 1
        if rows and "response_time_ms" in [c.strip() for c in rows[0]]:
            column = [c.strip() for c in rows[0]].index("response_time_ms")
        for row in rows[1:]:
            try:
                times.append(float(row[column]))
            except (ValueError, IndexError):
                pass
        os.remove(path)
    return r.returncode, times


CALL_NUMBERS = iter(range(1 << 30))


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
    for _ in range(calls):
        i = next(CALL_NUMBERS)  # Call-IDs and tags stay unique across blocks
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


def percentiles(times):
    times = sorted(times)
    p99 = times[min(len(times) - 1, int(round(0.99 * (len(times) - 1))))]
    return statistics.median(times), p99


def summary(name, times, tail=""):
    if not times:
        print("%-26s no measurement%s" % (name, tail))
        return None
    median, p99 = percentiles(times)
    print("%-26s calls=%d median=%.3f ms p99=%.3f ms%s" % (name, len(times), median, p99, tail))
    return median


def ratio(label, ours, theirs):
    if ours and theirs:
        print("%s_ratio_ours_vs_baresip=%.2f" % (label, ours / theirs))
    elif ours is not None and theirs is not None:
        print("%s_ratio_ours_vs_baresip=n/a (a median below the 1 ms resolution)" % label)


class Capture:
    """tcpdump on lo for the callees' ports; INVITE-to-200 per Call-ID from the
    kernel's timestamps."""

    def __init__(self, ports, path):
        flt = " or ".join("udp port %d" % p for p in ports)
        self.path = path
        self.proc = subprocess.Popen(["tcpdump", "-i", "lo", "-n", "-s", "0", "-U", "-w", path, flt],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)

    def stop(self):
        time.sleep(0.5)
        self.proc.terminate()
        self.proc.wait()

    def setup_times(self, port):
        """ms from each INVITE sent to the port to the first 200 for the INVITE back."""
        out = subprocess.run(["tcpdump", "-r", self.path, "-n", "-tt", "-A", "udp port %d" % port],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                             errors="replace").stdout
        sent, times = {}, []
        stamp, first, callid, cseq_invite = None, None, None, False

        def close():
            if stamp is None or callid is None:
                return
            if first.startswith("INVITE ") and callid not in sent:
                sent[callid] = stamp
            elif first.startswith("SIP/2.0 200") and cseq_invite and callid in sent:
                times.append((stamp - sent.pop(callid)) * 1000.0)
        for line in out.splitlines():
            head = line.split(" ", 1)[0]
            if head.replace(".", "", 1).isdigit() and " IP " in line:
                close()
                stamp, first, callid, cseq_invite = float(head), "", None, False
                continue
            text = line.strip()
            for start in ("INVITE ", "SIP/2.0 "):
                at = text.find(start)
                if at >= 0 and not first:
                    first = text[at:]
            low = text.lower()
            if low.startswith("call-id:") or low.startswith("i:"):
                callid = text.split(":", 1)[1].strip()
            if low.startswith("cseq:") and low.endswith("invite"):
                cseq_invite = True
        close()
        return times


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--calls", type=int, default=1000)
    ap.add_argument("--blocks", type=int, default=10)
    ap.add_argument("--rate", type=float, default=8.0)
    ap.add_argument("--capture", action="store_true")
    ap.add_argument("--phone", default=os.path.join(SOURCE, "build", "release", "zolu-phone"))
    args = ap.parse_args()
    if not shutil.which("sipp"):
        sys.exit("sipp is not installed")
    if args.capture and not shutil.which("tcpdump"):
        sys.exit("--capture needs tcpdump")
    os.environ["ZOLU_PHONE"] = os.path.abspath(args.phone)
    os.environ.setdefault("ZOLU_SCRATCH", tempfile.mkdtemp(prefix="zolu-bench-"))
    import phonetest
    from baresip import Baresip

    work = tempfile.mkdtemp(prefix="zolu-bench-sipp-")
    phone = phonetest.Phone("bench-phone", autoanswer=True)
    peer = Baresip("bench-baresip", extra_accounts=";regint=0;answermode=auto")
    callees = [("zolu-phone", phone.sip_port, "bob"), ("baresip", peer.port, "bench-baresip")]
    sipp = {name: [] for name, _, _ in callees}
    timed = {name: [] for name, _, _ in callees}
    exits = {name: [] for name, _, _ in callees}
    capture = Capture([port for _, port, _ in callees], os.path.join(work, "calls.pcap")) if args.capture else None
    per_block = max(1, args.calls // args.blocks)
    try:
        for block in range(args.blocks):
            order = callees if block % 2 == 0 else list(reversed(callees))
            for name, port, user in order:
                rc, times = run_sipp(port, user, per_block, args.rate, work)
                sipp[name] += times
                exits[name].append(rc)
            for name, port, user in order:
                timed[name] += timed_calls(port, user, per_block)
    finally:
        if capture:
            capture.stop()
        phone.kill()
        peer.stop()
    medians = {}
    for way, table in (("sipp", sipp), ("timed", timed)):
        for name, _, _ in callees:
            tail = " (sipp exits %s)" % sorted(set(exits[name])) if way == "sipp" else ""
            medians[(way, name)] = summary("%s, %s" % (name, way), table[name], tail)
        ratio(way, medians[(way, "zolu-phone")], medians[(way, "baresip")])
    if capture:
        for name, port, _ in callees:
            medians[("capture", name)] = summary("%s, capture" % name, capture.setup_times(port))
        ratio("capture", medians[("capture", "zolu-phone")], medians[("capture", "baresip")])


if __name__ == "__main__":
    main()
