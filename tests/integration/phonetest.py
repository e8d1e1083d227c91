"""Helpers for the integration tests: free ports, console phones, peers.

Everything runs on loopback; every process a test starts is stopped by PID."""
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PHONE = os.environ.get("ZOLU_PHONE", "")
SOURCE = os.environ.get("ZOLU_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SCRATCH = os.environ.get("ZOLU_SCRATCH") or tempfile.mkdtemp(prefix="zolu-it-")
BUILD = os.environ.get("ZOLU_BUILD_DIR", os.path.join(SOURCE, "build", "dev"))

SKIP = 77


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def free_udp_port(start=None):
    """A UDP port free on 127.0.0.1 (and its +1 neighbour, for RTP pairs)."""
    for _ in range(200):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()
        if port % 2 == 0 and port < 65000:
            return port
    raise RuntimeError("no free port")


def scratch_dir(name):
    d = os.path.join(SCRATCH, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


CONFIG = """<cfg vers="2">\r
   <user loginname="{login}"  pwd="" fromname="{name}" email="" phoneNr="" />\r
   <sip sipport="{sip}" cseq="0">\r
      <registrar auto="{auto}" expires="{expires}"/>\r
   </sip>\r
   <phone autoanswer="{autoanswer}" dnd="false" curstatus="0" edbox="" ringWCA="false" useStun="false" autorun="false">\r
       <chat alertOnMsg="0" showTime="1" msgBelowNick="1" inMsgCol="16,138,215" outMsgCol="130,52,0" />\r
   </phone>\r
   <snddev capture="" playback="" ring="">\r
       <volume input="100" output="160" ring="150"/>\r
   </snddev>\r
   <sdp>\r
      <audio rtpport="{rtp}" capture="true" play="true">\r
         <codec id="3"  name="GSM"  bitrate="8000" chanels="1"/>\r
         <codec id="120" name="RODAZ-OVO"   bitrate="8000" chanels="1"/>\r
         <codec id="0"  name="PCMU" bitrate="8000" chanels="1"/>\r
         <codec id="8"  name="PCMA" bitrate="8000" chanels="1"/>\r
         <codec id="13" name="CN"   bitrate="8000" chanels="0"/>\r
         <codec id="101" name="telephone-event"   bitrate="8000" chanels="0"/>\r
      </audio>\r
   </sdp>\r
</cfg>\r
"""


PLAYOUT_MODES = ("adaptive", "fixed")


def with_playout(config, playout):
    """The config text with the playout mode chosen: "fixed" sets the attribute,
    "adaptive" (the default) leaves the file as it is."""
    assert playout in PLAYOUT_MODES, playout
    if playout == "adaptive":
        return config
    line = re.search(r'<audio [^>]*play="true"', config)
    assert line, "no <audio> element in the config"
    return config[:line.end()] + ' playout="fixed"' + config[line.end():]


def playout_figures(phone, slot=None):
    """The phone's `playout` line for its current call (or SLOT) as a dict: mode as
    text, the other figures as numbers (ms figures without their unit)."""
    phone.send("playout" + ("" if slot is None else " %d" % slot))
    m = phone.expect(r"^playout (.*)$|^error no call")
    assert m.group(0).startswith("playout "), "%s: %s" % (phone.name, m.group(0))
    figures = {}
    for key, value in re.findall(r"(\w+)=(\S+)", m.group(1)):
        figures[key] = value if key == "mode" else float(value[:-2] if value.endswith("ms") else value)
    return figures


class LineProcess:
    """A process whose standard output is read line by line on a thread; expect()
    waits for a line, and every line seen is kept in history."""

    name = "process"

    def start_reading(self, proc):
        self.proc = proc
        self.lines = queue.Queue()
        self.history = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            self.lines.put(line)
        self.lines.put(None)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def expect(self, pattern, timeout=10.0):
        """Waits for a line matching pattern; returns the match. Lines seen are kept in history."""
        regex = re.compile(pattern)
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("%s: no line matching %r within %.1fs; last lines:\n  %s" %
                                     (self.name, pattern, timeout, "\n  ".join(self.history[-25:])))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError("%s: exited (rc=%s) while waiting for %r; last lines:\n  %s" %
                                     (self.name, self.proc.poll(), pattern, "\n  ".join(self.history[-25:])))
            self.history.append(line)
            m = regex.search(line)
            if m:
                return m

    def collect(self, seconds=0.2):
        """Moves every line that arrives within `seconds` into history; returns history."""
        deadline = time.time() + seconds
        while True:
            left = deadline - time.time()
            try:
                line = self.lines.get(timeout=max(left, 0.01))
            except queue.Empty:
                if left <= 0:
                    return self.history
                continue
            if line is None:
                return self.history
            self.history.append(line)



class Phone(LineProcess):
    """A zolu-phone --console process. lines() are read on a thread."""

    def __init__(self, name, sip_port=None, rtp_port=None, login="", autoanswer=False, auto_login=False,
                 expires=3600, registrar=None, extra_args=(), audio="none", yes=False, password=None, env=None,
                 capture_device="", playback_device="", input_volume=100, playout="adaptive"):
        if not PHONE or not os.access(PHONE, os.X_OK):
            raise RuntimeError("ZOLU_PHONE is not set to the phone executable")
        self.name = name
        # A port found free may be taken by another test's process before the
        # phone binds it: a phone that finds its port in use starts again on
        # other ports (unless the test asked for that port).
        for attempt in range(5):
            self.sip_port = sip_port or free_udp_port()
            self.rtp_port = rtp_port or free_udp_port()
            self.dir = scratch_dir(name)
            with open(os.path.join(self.dir, "config.xml"), "w", newline="") as f:
                config = CONFIG.format(login=login, name=name, sip=self.sip_port,
                                       auto="on" if auto_login else "off", expires=expires,
                                       autoanswer="true" if autoanswer else "false", rtp=self.rtp_port)
                config = config.replace('<snddev capture="" playback=""',
                                        '<snddev capture="%s" playback="%s"' % (capture_device, playback_device))
                config = config.replace('<volume input="100"', '<volume input="%d"' % input_volume)
                f.write(with_playout(config, playout))
            # No STUN server and a loopback domain: nothing a test does may need DNS.
            args = [PHONE, "--console", "--data-dir", self.dir, "--local-address", "127.0.0.1", "--audio", audio,
                    "--stun-server=", "--domain", "127.0.0.1"]
            if registrar:
                args += ["--registrar", registrar]
            if yes:
                args.append("--yes")
            args += list(extra_args)
            full_env = dict(os.environ, **(env or {}))
            full_env.setdefault("ZOLU_SECRET_KEY_FILE", os.path.join(self.dir, "secret.key"))
            self.start_reading(subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                                stderr=subprocess.STDOUT, text=True, bufsize=1, env=full_env))
            try:
                self.expect(r"^ready sip=(\d+) ip=(\S+)", timeout=15)
                break
            except AssertionError:
                in_use = any("already in use" in line for line in self.history)
                if sip_port or not in_use or attempt == 4:
                    raise
                self.proc.wait()
        if password is not None:
            self.send("account %s %s" % (login, password))
            self.expect(r"^account set")

    def status(self):
        self.send("status")
        return self.expect(r"^status ")

    def wait_registered(self, registered=True, timeout=10.0):
        """Waits until `status` says the phone is (or is no longer) logged in."""
        want = "registered=%d" % (1 if registered else 0)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if want in self.status().string:
                return
            time.sleep(0.25)
        raise AssertionError("%s: not %s within %.1fs" % (self.name, want, timeout))

    def wait_idle(self, timeout=10.0):
        """Waits until the phone has no session left (a call's slot lingers while it ends)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if "sessions=0" in self.status().string:
                return
            time.sleep(0.2)
        raise AssertionError("%s still has sessions after %.1fs" % (self.name, timeout))

    def quit(self, timeout=15):
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except (BrokenPipeError, OSError):
                pass
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Process:
    """A helper process (sipp, kamailio, baresip) stopped by PID."""

    def __init__(self, args, name, cwd=None, stdin=None, log=None):
        self.name = name
        self.log_path = log or os.path.join(SCRATCH, name + ".log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(args, cwd=cwd, stdout=self.log, stderr=subprocess.STDOUT,
                                     stdin=subprocess.PIPE if stdin else subprocess.DEVNULL, start_new_session=True)

    def wait(self, timeout):
        return self.proc.wait(timeout=timeout)

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(timeout=5)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait()
        self.log.close()

    def output(self):
        with open(self.log_path) as f:
            return f.read()


def stop_all(cleanup):
    """Stops every Phone/Process in cleanup, the last registered first; one that fails does not stop the rest."""
    for item in reversed(cleanup):
        try:
            item.kill() if isinstance(item, Phone) else item.stop()
        except Exception as e:  # noqa: BLE001 - cleanup must go on
            print("cleanup of %s: %s" % (getattr(item, "name", item), e))


def run_test(fn):
    """Runs a test function; stops every Phone/Process it registered in `cleanup`."""
    cleanup = []
    try:
        fn(cleanup)
        print("PASS")
        return 0
    except AssertionError as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        stop_all(cleanup)
