"""Starting kamailio as the tests' registrar and proxy on loopback."""
import os
import shutil
import socket
import time

import phonetest


class Kamailio:
    def __init__(self, name="kamailio", password="secret", max_expires=3600, defines=()):
        if not shutil.which("kamailio"):
            phonetest.skip("kamailio is not installed")
        self.port = phonetest.free_udp_port()
        self.dir = phonetest.scratch_dir(name)
        template = os.path.join(phonetest.SOURCE, "tests", "integration", "kamailio", "kamailio.cfg.in")
        with open(template) as f:
            cfg = (f.read().replace("@PORT@", str(self.port)).replace("@PASSWORD@", password)
                   .replace("@MAXEXPIRES@", str(max_expires)))
        self.cfg = os.path.join(self.dir, "kamailio.cfg")
        with open(self.cfg, "w") as f:
            f.write(cfg)
        self.process = phonetest.Process(
            ["kamailio", "-DD", "-E", "-f", self.cfg, "-P", os.path.join(self.dir, "kamailio.pid"),
             "-Y", self.dir, "-w", self.dir, "-m", "32", "-M", "8"] + [a for d in defines for a in ("-A", d)], name)
        self.address = "127.0.0.1:%d" % self.port
        self._wait_ready()
        self.name = name

    def _wait_ready(self):
        # kamailio answers OPTIONS for itself with 404/200/483...; any answer means it listens.
        deadline = time.time() + 10
        probe = ("OPTIONS sip:127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:9;rport;branch=z9hG4bK-probe\r\n"
                 "From: <sip:probe@127.0.0.1>;tag=p\r\nTo: <sip:127.0.0.1:%d>\r\nCall-ID: probe\r\n"
                 "CSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n") % (self.port, self.port)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        s.settimeout(0.3)
        try:
            while time.time() < deadline:
                if self.process.proc.poll() is not None:
                    raise AssertionError("kamailio exited:\n" + self.process.output()[-2000:])
                s.sendto(probe.encode(), ("127.0.0.1", self.port))
                try:
                    s.recvfrom(4096)
                    return
                except socket.timeout:
                    pass
            raise AssertionError("kamailio did not answer:\n" + self.process.output()[-2000:])
        finally:
            s.close()

    def stop(self):
        self.process.stop()

    def log(self):
        return self.process.output()


def log_in(k, *phones):
    """Sends `login` to each phone and waits until each reports registered=1."""
    for p in phones:
        p.send("login")
    for p in phones:
        try:
            p.wait_registered()
        except AssertionError as e:
            raise AssertionError("%s; kamailio log:\n%s" % (e, k.log()[-3000:]))


def alice_and_bob(cleanup, name):
    """A kamailio and two phones logged in to it as alice and bob, all in cleanup."""
    k = Kamailio(name)
    cleanup.append(k)
    phones = []
    for user in ("alice", "bob"):
        p = phonetest.Phone("%s-%s" % (name, user), login=user, registrar=k.address, password="secret")
        cleanup.append(p)
        phones.append(p)
    log_in(k, *phones)
    return k, phones[0], phones[1]
