"""Two console phones on 127.0.0.1 call each other directly (dc:), ring, answer,
hang up; a call from A that B declines; a CANCEL while ringing gives a missed call."""
import sys

import phonetest


def main(cleanup):
    a = phonetest.Phone("direct-a")
    cleanup.append(a)
    b = phonetest.Phone("direct-b")
    cleanup.append(b)
    target = "dc:127.0.0.1:%d" % b.sip_port

    a.send("dial " + target)
    a.expect(r"^call (\d+) added " + target)
    b.expect(r"^call (\d+) added ")
    b.expect(r"^ring start")
    b.send("answer")
    b.expect(r"^ring answered")
    b.expect(r"^call \d+ connected")
    a.expect(r"^call \d+ connected")
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    b.expect(r"^call \d+ removed")
    b.expect(r"^ring stop")

    # A cancels while B rings: B logs a missed call. (A second call to the same
    # target is refused while the first one's slot still ends.)
    a.wait_idle()
    a.send("dial " + target)
    b.expect(r"^ring start")
    a.send("hangup")
    b.expect(r"^call \d+ removed")
    b.expect(r"^log .*\| Missed call")

    # B declines: A sees the reason phrase.
    a.wait_idle()
    a.send("dial " + target)
    b.expect(r"^ring start")
    b.send("hangup")
    a.expect(r"^log .*\| Decline")
    a.expect(r"^call \d+ removed")

    phonetest.time.sleep(3)
    for p in (a, b):
        m = p.status()
        assert "sessions=0" in m.string, m.string
    assert a.quit() == 0
    assert b.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
