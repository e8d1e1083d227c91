"""A registration that kamailio grants for 30 s is refreshed on its own: the phone
sends a new REGISTER (answering the new challenge) after 30 x 10 / 11 s, rounded up
to the 20-second steps of its seconds clock."""
import re
import sys
import time

import phonetest
from kamailio import Kamailio


def registers(log):
    return len(re.findall(r"request REGISTER from", log))


def main(cleanup):
    k = Kamailio("kamailio-refresh", max_expires=30)
    cleanup.append(k)
    phone = phonetest.Phone("refresh", login="alice", registrar=k.address, password="secret")
    cleanup.append(phone)
    phone.send("login")
    phone.wait_registered()
    first = registers(k.log())
    assert first >= 2, "a challenged REGISTER and the one with credentials"
    started = time.time()
    while time.time() - started < 70:
        if registers(k.log()) >= first + 2:
            break
        time.sleep(1)
    else:
        raise AssertionError("no refresh within 70 s; REGISTERs seen: %d" % registers(k.log()))
    took = time.time() - started
    assert "registered=1" in phone.status().string
    print("refresh after %.1f s" % took)
    assert phone.quit() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
