"""Shutdown while registered to a registrar that has gone silent: the phone sends its
un-REGISTER (expires=0), waits about 2.2 s for it, and then exits cleanly."""
import re
import socket
import sys
import threading
import time

import phonetest


class OneShotRegistrar:
    """Accepts the first REGISTER with 200 OK, then only records what arrives."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.received = []
        self.answered = False
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        self.name = "registrar"

    def _run(self):
        self.sock.settimeout(0.2)
        while self.running:
            try:
                data, addr = self.sock.recvfrom(65535)
            except socket.timeout:
                continue
            text = data.decode("latin-1")
            if not text.startswith("REGISTER"):
                continue
            self.received.append((time.time(), text))
            if self.answered:
                continue
            self.answered = True
            keep = [l for l in text.split("\r\n") if re.match(r"(?i)^(via|from|to|call-id|cseq):", l)]
            reply = "SIP/2.0 200 OK\r\n" + "\r\n".join(keep) + "\r\nExpires: 3600\r\nContent-Length: 0\r\n\r\n"
            self.sock.sendto(reply.encode("latin-1"), addr)

    def stop(self):
        self.running = False
        self.thread.join()
        self.sock.close()


def main(cleanup):
    reg = OneShotRegistrar()
    cleanup.append(reg)
    phone = phonetest.Phone("shutdown", login="alice", registrar="127.0.0.1:%d" % reg.port, password="secret")
    cleanup.append(phone)
    phone.send("login")
    phone.wait_registered()
    started = time.time()
    rc = phone.quit(timeout=20)
    took = time.time() - started
    assert rc == 0, "exit code %s" % rc
    unregisters = [t for t, text in reg.received if re.search(r"(?i)^contact:.*;expires=0", text, re.M)]
    assert unregisters, "no un-REGISTER was sent"
    # 11 waits of 200 ms for the un-REGISTER, then the ordinary shutdown.
    assert 2.0 <= took <= 8.0, "shutdown took %.2f s" % took
    print("shutdown took %.2f s with %d un-REGISTER sends" % (took, len(unregisters)))


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
