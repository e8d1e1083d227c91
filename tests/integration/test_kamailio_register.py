"""The phone logs in to kamailio (digest, qop=auth), calls another phone through it,
and logs out; a wrong password is refused with kamailio's reason."""
import sys

import phonetest
from kamailio import Kamailio


def main(cleanup):
    k = Kamailio()
    cleanup.append(k)
    a = phonetest.Phone("reg-a", login="alice", registrar=k.address, password="secret")
    cleanup.append(a)
    b = phonetest.Phone("reg-b", login="bob", registrar=k.address, password="secret")
    cleanup.append(b)
    for p in (a, b):
        p.send("login")
    for p in (a, b):
        try:
            p.wait_registered()
        except AssertionError as e:
            raise AssertionError("%s; kamailio log:\n%s" % (e, k.log()[-3000:]))
    log = k.log()
    assert "REGISTER" in log

    # A calls B by its number through the registrar; B rings, answers, A hangs up.
    a.send("dial bob")
    b.expect(r"^call (\d+) added ")
    b.expect(r"^ring start")
    a.expect(r"^call (\d+) added bob")
    b.send("answer")
    b.expect(r"^ring answered")
    b.expect(r"^call \d+ connected")
    a.expect(r"^call \d+ connected")
    a.send("hangup")
    a.expect(r"^call \d+ removed")
    b.expect(r"^call \d+ removed")

    a.send("logout")
    a.wait_registered(False)
    assert a.quit() == 0
    assert b.quit() == 0

    bad = phonetest.Phone("reg-bad", login="carol", registrar=k.address, password="wrong")
    cleanup.append(bad)
    bad.send("login")
    bad.expect(r"^log .*\| Unable to register with Zolu network", timeout=15)
    assert bad.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
