"""A SIP port changed in the settings window under Xvfb takes effect at Ok, without a
restart. The phone is logged in at kamailio from its first port; the Net config page
gets a new free port, and after Ok the phone answers OPTIONS on the new port within 2 s,
no longer on the old one (which is free again), logs in again from the new port, stays
up and keeps the new port in config.xml."""
import re
import socket
import sys
import time

import phonetest
import windowtest
from kamailio import Kamailio

SIP_PORT = (130, 73)


def stored_password(password):
    """The older form config.xml may keep a password in: four hex digits a character,
    the character moved by an offset of its position, then a filler byte."""
    out = ""
    for i, c in enumerate(password):
        offset = 3 * i * i + 7 * i + 0x5A if i % 2 == 0 else 5 * i * i + 3 * i + 0x11
        out += "%02x%02x" % ((ord(c) + offset) & 0xFF, 0)
    return out


def options(port, me, n):
    return ("OPTIONS sip:probe@127.0.0.1:%d SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:%d;branch=z9hG4bK-port-%d\r\n"
            "From: <sip:probe@127.0.0.1:%d>;tag=p%d\r\nTo: <sip:probe@127.0.0.1:%d>\r\n"
            "Call-ID: port-%d@127.0.0.1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n"
            % (port, me, n, me, n, port, n))


class Prober:
    """Sends OPTIONS from a socket of its own on 127.0.0.1 and takes the answers."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.me = self.sock.getsockname()[1]
        self.sent = 0

    def answer(self, port, wait):
        """The first line of an answer to one OPTIONS sent to port, or None after wait s."""
        self.sent += 1
        call_id = "port-%d@127.0.0.1" % self.sent
        self.sock.sendto(options(port, self.me, self.sent).encode(), ("127.0.0.1", port))
        deadline = time.time() + wait
        while True:
            left = deadline - time.time()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data, source = self.sock.recvfrom(8192)
            except socket.timeout:
                return None
            text = data.decode("latin-1")
            # The answer to this request, from the port it was sent to.
            if text.startswith("SIP/2.0 ") and call_id in text and source == ("127.0.0.1", port):
                return text.split("\r\n", 1)[0]

    def close(self):
        self.sock.close()

    def stop(self):
        self.close()


def port_taken(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind(("127.0.0.1", port))
        return False
    except OSError:
        return True
    finally:
        s.close()


def wait_register_from(k, port, timeout):
    pattern = re.compile(r"request REGISTER from 127\.0\.0\.1:%d " % port)
    deadline = time.time() + timeout
    while time.time() < deadline:
        if pattern.search(k.log()):
            return True
        time.sleep(0.25)
    return False


def main(cleanup):
    windowtest.require("Xvfb", "openbox", "xdotool", "import", "kamailio")
    k = Kamailio("port-kamailio")
    cleanup.append(k)
    d = windowtest.Display("port-display")
    cleanup.append(d)
    prober = Prober()
    cleanup.append(prober)
    old_port = phonetest.free_udp_port()
    rtp = phonetest.free_udp_port()
    config = phonetest.CONFIG.format(login="alice", name="port", sip=old_port, auto="on", expires=3600,
                                     autoanswer="false", rtp=rtp)
    config = config.replace('pwd=""', 'pwd="%s"' % stored_password("secret"))
    phone = windowtest.WindowedPhone("port-phone", d, sip_port=old_port, config=config,
                                     extra_args=["--registrar", k.address])
    cleanup.append(phone)
    assert wait_register_from(k, old_port, 15), "no REGISTER from port %d:\n%s" % (old_port, k.log()[-2000:])
    first = prober.answer(old_port, 2.0)
    assert first, "the phone does not answer OPTIONS on its port %d" % old_port

    new_port = phonetest.free_udp_port()
    while new_port == old_port:
        new_port = phonetest.free_udp_port()
    main_window = d.window("Zolu-Phone")
    settings = windowtest.open_settings(d, main_window)
    windowtest.settings_page(d, settings, "Net config")
    d.click_in(settings, *SIP_PORT)
    d.key("End")
    d.xdo("key", "--repeat", 8, "--delay", 10, "BackSpace")
    d.type(str(new_port))
    d.shot("windowed_sip_port_net")
    registers_before = len(re.findall(r"request REGISTER from", k.log()))
    ox, oy = d.origin(settings)
    d.xdo("mousemove", ox + windowtest.SETTINGS_OK[0], oy + windowtest.SETTINGS_OK[1])
    time.sleep(0.1)
    d.xdo("click", 1)
    ok_time = time.time()

    answer = None
    while answer is None and time.time() < ok_time + 2.0:
        answer = prober.answer(new_port, min(0.2, max(0.01, ok_time + 2.0 - time.time())))
    took = time.time() - ok_time
    d.shot("windowed_sip_port_applied")
    assert phone.proc.poll() is None, "the phone ended after Ok (rc=%s)" % phone.proc.poll()
    if not answer:
        old = prober.answer(old_port, 1.0)
        raise AssertionError("no answer on the new port %d within 2 s of Ok; the old port %d %s" % (
            new_port, old_port, "answers %r" % old if old else "does not answer either"))
    print("new port %d answered %r %.2f s after Ok" % (new_port, answer, took))

    # The old socket may serve a moment longer (a log-out can go from it): it is closed
    # once the phone has moved, and then nothing there answers.
    old, taken = "", True
    while time.time() < ok_time + 5.0 and (old or taken):
        old, taken = prober.answer(old_port, 0.5), port_taken(old_port)
        if old or taken:
            time.sleep(0.2)
    assert old is None, "the old port %d still answers 5 s after Ok: %r" % (old_port, old)
    assert not taken, "the old port %d is still bound 5 s after Ok" % old_port

    assert wait_register_from(k, new_port, 10), "no REGISTER from the new port %d after Ok:\n%s" % (
        new_port, k.log()[-2000:])
    registers = re.findall(r"request REGISTER from 127\.0\.0\.1:(\d+) ", k.log())[registers_before:]
    print("REGISTER requests after Ok, by source port: %s" % ", ".join(registers))
    with open(phone.config_path, encoding="latin-1") as f:
        text = f.read()
    assert 'sipport="%d"' % new_port in text, text
    assert prober.answer(new_port, 2.0), "the new port %d stopped answering" % new_port
    assert phone.proc.poll() is None, "the phone ended (rc=%s)" % phone.proc.poll()


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
