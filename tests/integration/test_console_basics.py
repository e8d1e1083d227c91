"""The console front end: start in an empty data folder, ready line, quit with
config.xml written and nothing said about the missing file; an unreadable
config.xml is kept as config.xml.bad and the user told so once, with the
reader's report on stderr only; a second phone on the same SIP port ends with
exit code 255."""
import os
import subprocess
import sys

import phonetest


def main(cleanup):
    data = phonetest.scratch_dir("console-basics")
    port = phonetest.free_udp_port()
    first = subprocess.Popen([phonetest.PHONE, "--console", "--data-dir", data, "--local-address", "127.0.0.1",
                              "--audio", "none", "--stun-server=", "--domain", "127.0.0.1"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        ready = first.stdout.readline().strip()
        assert ready == "ready sip=5060 ip=127.0.0.1" or ready.startswith("ready sip="), ready
        first.stdin.write("status\n")
        first.stdin.flush()
        status = first.stdout.readline().strip()
        assert status.startswith("status registered=0 sessions=0"), status
        first.stdin.write("quit\n")
        first.stdin.flush()
        rest, errors = first.communicate(timeout=15)
        assert first.returncode == 0
    finally:
        if first.poll() is None:
            first.kill()
    # No file yet is a first start, nothing to report.
    assert "xml file not found" not in errors, errors
    assert "box " not in rest, rest
    config = os.path.join(data, "config.xml")
    assert os.path.exists(config), "config.xml was not written"
    with open(config, "rb") as f:
        assert f.read().startswith(b'<cfg vers="2">\r\n')

    # An unreadable file: the defaults, the old bytes kept, one box that says where.
    broken = phonetest.scratch_dir("console-broken-config")
    garbage = b"not a settings file\r\n"
    with open(os.path.join(broken, "config.xml"), "wb") as f:
        f.write(garbage)
    run = subprocess.run([phonetest.PHONE, "--console", "--data-dir", broken, "--local-address", "127.0.0.1",
                          "--audio", "none", "--stun-server=", "--domain", "127.0.0.1"], input="status\nquit\n",
                         capture_output=True, text=True, timeout=15)
    assert run.returncode == 0, run.returncode
    kept = os.path.join(broken, "config.xml.bad")
    with open(kept, "rb") as f:
        assert f.read() == garbage
    boxes = [line for line in run.stdout.splitlines() if line.startswith("box ")]
    assert len(boxes) == 1 and kept in boxes[0] and "reset" in boxes[0], run.stdout
    assert "Error" not in run.stdout.replace(boxes[0], ""), run.stdout
    assert " Error invalid start of document!" in run.stderr, run.stderr

    # Two phones on one port: the second ends with the fatal text and exit code 255.
    a = phonetest.Phone("console-port-a")
    cleanup.append(a)
    b_dir = phonetest.scratch_dir("console-port-b")
    with open(os.path.join(a.dir, "config.xml"), newline="") as f:
        cfg = f.read()
    with open(os.path.join(b_dir, "config.xml"), "w", newline="") as f:
        f.write(cfg)
    second = subprocess.run([phonetest.PHONE, "--console", "--data-dir", b_dir, "--local-address", "127.0.0.1",
                             "--audio", "none", "--stun-server=", "--domain", "127.0.0.1"], input="", capture_output=True, text=True, timeout=15)
    assert second.returncode == 255, second.returncode
    assert "SIP client already in use,\\nPort=%d" % a.sip_port in second.stdout, second.stdout
    assert a.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
