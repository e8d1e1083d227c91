"""The desktop services on private buses: the tray item registers with a watcher of the
test's own, shows its pixmap and tooltip, answers Activate and ContextMenu, registers again
when the watcher comes back; logind's sleep and shutdown signals arrive, the sleep delay
lock is taken and given back."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbusfakes  # noqa: E402

dbusfakes.need_dbus_python()
import dbus  # noqa: E402

import phonetest  # noqa: E402

PROBE = os.path.join(os.environ.get("ZOLU_BUILD_DIR", "build/dev"), "tests", "integration", "shell_probe")
ITEM = "org.kde.StatusNotifierItem"


def start_probe(session, system, name="probe"):
    return dbusfakes.Helper([PROBE], name, dbusfakes.bus_env(session, system))


def wait_held(probe, held):
    """The lock is ours once logind's answer has reached the probe, a moment after logind
    printed the call."""
    for _ in range(100):
        probe.send("held?")
        if probe.expect("^held [01]$").group(0) == "held %d" % held:
            return
        time.sleep(0.05)
    raise AssertionError("the sleep delay lock did not become %d" % held)


def main(cleanup):
    if not os.access(PROBE, os.X_OK):
        phonetest.skip(PROBE + " not built")
    folder = phonetest.scratch_dir("shell-dbus")
    session, system, logind = dbusfakes.buses_with_logind(cleanup, folder)
    watcher = dbusfakes.start_watcher(session)
    cleanup.append(watcher)

    probe = start_probe(session, system)
    cleanup.append(probe)
    service = probe.expect(r"^tray on (\S+) watcher 1$").group(1)
    probe.expect("^power on$")
    probe.expect("^watcher 1$")
    watcher.expect("^registered %s " % service.replace(".", r"\."))

    bus = dbus.bus.BusConnection(session.address)
    item = bus.get_object(service, "/StatusNotifierItem")
    props = dbus.Interface(item, dbus.PROPERTIES_IFACE)
    pixmaps = props.Get(ITEM, "IconPixmap")
    assert len(pixmaps) == 1, pixmaps
    width, height, data = pixmaps[0]
    assert (width, height) == (16, 16) and len(data) == 16 * 16 * 4, (width, height, len(data))
    # Network byte order A, R, G, B: the probe's pixel (1, 2) is red 16, blue 32.
    pixel = [int(b) for b in data[(2 * 16 + 1) * 4:(2 * 16 + 2) * 4]]
    assert pixel == [0xFF, 16, 0, 32], pixel
    tip = props.Get(ITEM, "ToolTip")
    assert str(tip[2]) == "Zolu", tip
    assert str(props.Get(ITEM, "Category")) == "Communications"
    calls = dbus.Interface(item, ITEM)
    calls.Activate(0, 0)
    probe.expect("^activate$")
    calls.ContextMenu(300, 400)
    probe.expect("^menu 300 400$")

    # The panel restarts: the item is gone from it, then registers with the new one.
    watcher.stop()
    probe.expect("^watcher 0$")
    watcher = dbusfakes.start_watcher(session, "watcher-again")
    cleanup.append(watcher)
    watcher.expect("^registered %s " % service.replace(".", r"\."))
    probe.expect("^watcher 1$")

    # Suspend: the delay lock is taken, the signals arrive, the lock is given back.
    probe.send("hold")
    lock = logind.expect(r"^inhibit (\d+) sleep\|Zolu Phone\|[^|]+\|delay$").group(1)
    wait_held(probe, 1)
    logind.send("sleep 1")
    probe.expect("^sleep 1$")
    probe.send("release")
    logind.expect("^released %s$" % lock)
    wait_held(probe, 0)
    logind.send("sleep 0")
    probe.expect("^sleep 0$")
    # Released again while logind is still answering: the lock does not stay taken.
    probe.send("hold")
    probe.send("release")
    second = logind.expect(r"^inhibit (\d+) ").group(1)
    logind.expect("^released %s$" % second, timeout=5)
    logind.send("shutdown")
    probe.expect("^shutdown$")

    probe.send("quit")
    probe.expect("^ended$")
    assert probe.proc.wait(timeout=5) == 0

    # No watcher on the bus: the tray says so at once.
    watcher.stop()
    lonely = start_probe(session, system, "probe-no-watcher")
    cleanup.append(lonely)
    lonely.expect(r"^tray on \S+ watcher 0$")
    lonely.expect("^watcher 0$")
    lonely.send("quit")
    lonely.expect("^ended$")

    # No buses at all: the services are simply off.
    alone = start_probe(None, None, "probe-no-bus")
    cleanup.append(alone)
    alone.expect("^tray off$")
    alone.expect("^power off$")
    alone.send("quit")
    alone.expect("^ended$")
    assert alone.proc.wait(timeout=5) == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
