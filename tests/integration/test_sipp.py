"""sipp against the phone: sipp calls an auto-answering phone, the phone calls sipp,
a registrar that challenges (401, qop=auth) then accepts, and 200 calls at 100 per
second to a phone that does not answer (20 ring, the rest are busy)."""
import os
import re
import shutil
import subprocess
import sys
import time

import phonetest

SCENARIOS = os.path.join(phonetest.SOURCE, "tests", "integration", "sipp")


def sipp(args, name, timeout):
    port = phonetest.free_udp_port()
    media = phonetest.free_udp_port()
    cmd = ["sipp", "-i", "127.0.0.1", "-p", str(port), "-mi", "127.0.0.1", "-mp", str(media), "-nostdin",
           "-trace_err", "-error_file", os.path.join(phonetest.SCRATCH, name + "_errors.log")] + args
    return port, phonetest.Process(cmd, name)


def call_the_phone(cleanup):
    phone = phonetest.Phone("sipp-callee", autoanswer=True)
    cleanup.append(phone)
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uac_call.xml"), "-m", "5", "-r", "5", "-s", "bob",
                       "127.0.0.1:%d" % phone.sip_port], "sipp_uac", 30)
    cleanup.append(proc)
    rc = proc.wait(timeout=60)
    assert rc == 0, "sipp calling the phone failed (%d):\n%s" % (rc, proc.output()[-3000:])
    for _ in range(5):
        phone.expect(r"^call \d+ connected")
    time.sleep(2.5)
    assert "sessions=0" in phone.status().string
    assert phone.quit() == 0


def phone_calls_sipp(cleanup):
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uas_answer.xml"), "-m", "1"], "sipp_uas", 30)
    cleanup.append(proc)
    time.sleep(0.5)
    phone = phonetest.Phone("sipp-caller")
    cleanup.append(phone)
    phone.send("dial dc:127.0.0.1:%d" % port)
    phone.expect(r"^call \d+ connected")
    time.sleep(0.5)
    phone.send("hangup")
    phone.expect(r"^call \d+ removed")
    rc = proc.wait(timeout=30)
    assert rc == 0, "sipp as callee failed (%d):\n%s" % (rc, proc.output()[-3000:])
    assert phone.quit() == 0


def register_with_challenge(cleanup):
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uas_register_401.xml"), "-m", "1"], "sipp_reg", 30)
    cleanup.append(proc)
    time.sleep(0.5)
    phone = phonetest.Phone("sipp-reg", login="alice", registrar="127.0.0.1:%d" % port, password="secret")
    cleanup.append(phone)
    phone.send("login")
    phone.wait_registered()
    rc = proc.wait(timeout=30)
    assert rc == 0, "sipp registrar saw a bad REGISTER (%d):\n%s" % (rc, proc.output()[-3000:])
    assert phone.quit() == 0


def load_without_answer(cleanup):
    phone = phonetest.Phone("sipp-load")
    cleanup.append(phone)
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uac_ring_or_busy.xml"), "-m", "200", "-r", "100",
                       "-l", "200", "-s", "bob", "127.0.0.1:%d" % phone.sip_port], "sipp_load", 60)
    cleanup.append(proc)
    # The phone keeps answering while the calls come in.
    time.sleep(1.0)
    m = phone.status()
    assert "sessions=" in m.string
    rc = proc.wait(timeout=90)
    assert rc == 0, "sipp load failed (%d):\n%s" % (rc, proc.output()[-3000:])
    deadline = time.time() + 10
    while time.time() < deadline:
        if "sessions=0" in phone.status().string:
            break
        time.sleep(0.5)
    else:
        raise AssertionError("sessions left after the load")
    history = phone.collect(0.5)
    missed = sum(1 for line in history if line.endswith("| Missed call"))
    rings = sum(1 for line in history if re.match(r"^call \d+ added", line))
    assert rings == 20, "expected 20 ringing calls, saw %d" % rings
    # 180 busy refusals and the 20 cancelled calls are all missed calls.
    assert missed == 200, "expected 200 missed-call lines, saw %d" % missed
    assert phone.quit() == 0


def main(cleanup):
    if not shutil.which("sipp"):
        phonetest.skip("sipp is not installed")
    call_the_phone(cleanup)
    phone_calls_sipp(cleanup)
    register_with_challenge(cleanup)
    load_without_answer(cleanup)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
