"""sipp as the PBX inside a call: re-INVITEs (hold and resume) from the callee of a
call the phone placed, with BYE from either side; requests inside a call the phone
answered (OPTIONS keep-alives, INFO, REFER, a re-INVITE); a proxy that repeats its
407; a 200 that crosses the phone's CANCEL; a 202 to a MESSAGE."""
import os
import shutil
import sys
import time

import phonetest
from test_sipp import SCENARIOS, sipp


def run_sipp(proc, what):
    rc = proc.wait(timeout=60)
    assert rc == 0, "sipp %s failed (%d):\n%s" % (what, rc, proc.output()[-3000:])


def phone_calls(cleanup, scenario, name, hang_up_after=None):
    """The phone dials sipp running scenario; with hang_up_after the phone hangs up
    that many seconds after the answer, else sipp ends the call."""
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, scenario), "-m", "1"], name, 30)
    cleanup.append(proc)
    time.sleep(0.5)
    phone = phonetest.Phone(name + "-phone")
    cleanup.append(phone)
    phone.send("dial dc:127.0.0.1:%d" % port)
    phone.expect(r"^call (\d+) connected")
    if hang_up_after is not None:
        time.sleep(hang_up_after)
        phone.send("hangup")
    phone.expect(r"^call \d+ removed", timeout=15)
    run_sipp(proc, scenario)
    phone.wait_idle()
    history = phone.collect(0.3)
    assert len([l for l in history if " removed" in l]) == 1, history
    assert phone.quit() == 0


def in_dialog_requests(cleanup):
    phone = phonetest.Phone("sipp_in_dialog-phone", autoanswer=True)
    cleanup.append(phone)
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uac_in_dialog.xml"), "-m", "1", "-s", "bob",
                       "127.0.0.1:%d" % phone.sip_port], "sipp_in_dialog", 30)
    cleanup.append(proc)
    phone.expect(r"^call (\d+) connected")
    # The keep-alives and the rest leave the call up until sipp's own BYE.
    for _ in range(3):
        time.sleep(1.5)
        assert "sessions=1" in phone.status().string
    phone.expect(r"^call \d+ removed", timeout=20)
    run_sipp(proc, "inside a call")
    phone.wait_idle()
    assert len([l for l in phone.collect(0.3) if " removed" in l]) == 1, phone.history
    assert phone.quit() == 0


def repeated_challenge(cleanup):
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uas_proxy_407.xml"), "-m", "1"],
                      "sipp_407", 30)
    cleanup.append(proc)
    time.sleep(0.5)
    phone = phonetest.Phone("sipp_407-phone", login="alice", password="secret")
    cleanup.append(phone)
    phone.send("dial dc:127.0.0.1:%d" % port)
    phone.expect(r"^log .*\| Proxy Authentication Required")
    phone.expect(r"^call \d+ removed")
    run_sipp(proc, "repeating its 407")
    phone.wait_idle()
    assert phone.quit() == 0


def answer_crossing_cancel(cleanup):
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uas_cancel_race.xml"), "-m", "1"],
                      "sipp_race", 30)
    cleanup.append(proc)
    time.sleep(0.5)
    phone = phonetest.Phone("sipp_race-phone")
    cleanup.append(phone)
    phone.send("dial dc:127.0.0.1:%d" % port)
    phone.expect(r"^call \d+ added")
    time.sleep(1.0)
    phone.send("hangup")
    phone.expect(r"^call \d+ removed")
    run_sipp(proc, "answering across the CANCEL")
    phone.wait_idle()
    assert phone.quit() == 0


def message_accepted(cleanup):
    port, proc = sipp(["-sf", os.path.join(SCENARIOS, "uas_message_202.xml"), "-m", "1"],
                      "sipp_202", 30)
    cleanup.append(proc)
    time.sleep(0.5)
    phone = phonetest.Phone("sipp_202-phone")
    cleanup.append(phone)
    phone.send("msg dc:127.0.0.1:%d stored for later" % port)
    run_sipp(proc, "accepting a MESSAGE")
    history = phone.collect(0.5)
    assert not [l for l in history if l.startswith("chat 4 ")], history
    phone.wait_idle()
    assert phone.quit() == 0


def main(cleanup):
    if not shutil.which("sipp"):
        phonetest.skip("sipp is not installed")
    os.makedirs(phonetest.SCRATCH, exist_ok=True)
    # The callee holds, resumes and hangs up; its requests name the phone without a port.
    phone_calls(cleanup, "uas_hold_resume.xml", "sipp_hold")
    # The callee re-INVITEs; the phone's BYE still names the callee's tag.
    phone_calls(cleanup, "uas_reinvite_wait_bye.xml", "sipp_reinvite", hang_up_after=2.0)
    in_dialog_requests(cleanup)
    repeated_challenge(cleanup)
    answer_crossing_cancel(cleanup)
    message_accepted(cleanup)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
