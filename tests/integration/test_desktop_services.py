"""The windowed phone with the desktop services, under Xvfb and openbox, with private
session and "system" buses: its tray item (Activate shows the window, ContextMenu opens the
tray menu at that point, its Exit ends the phone with 0), the autostart entry, one phone
per data folder (a second start hands over and ends with 0, a /cmd: of it dials in the
first, a socket left by kill -9 is no obstacle), SIGTERM ending it in order, and suspend:
the un-REGISTER reaches kamailio before logind's delay lock is given back; a phone hidden
to a tray that goes away moves to the task bar."""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import xml.dom.minidom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbusfakes  # noqa: E402

dbusfakes.need_dbus_python()
import dbus  # noqa: E402

import desktop  # noqa: E402
import kamailio  # noqa: E402
import phonetest  # noqa: E402
import udprelay  # noqa: E402

TITLE = "Zolu-Phone"
ITEM = "org.kde.StatusNotifierItem"


class DesktopPhone(phonetest.LineProcess):
    """A windowed phone in a data folder of its own, on the test's display and buses."""

    def __init__(self, name, folder, env, args=(), ready=True):
        self.name = name
        self.started = time.time()
        cmd = [phonetest.PHONE, "--data-dir", folder, "--local-address", "127.0.0.1", "--audio", "none",
               "--stun-server=", "--domain", "127.0.0.1"] + list(args)
        self.start_reading(subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True, bufsize=1, env=env))
        if ready:
            self.expect(r"^window ready", timeout=20)

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    kill = stop


class Folder:
    name = "folder"

    def __init__(self, path):
        self.path = path

    def stop(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Peer:
    """A UDP socket on loopback that only listens."""

    name = "peer"

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(10)

    def getsockname(self):
        return self.sock.getsockname()

    def recvfrom(self, n):
        return self.sock.recvfrom(n)

    def stop(self):
        self.sock.close()


def write_config(folder, sip_port, rtp_port, login="", auto="off", first_run=False):
    config = phonetest.CONFIG.format(login=login, name=login or "desk", sip=sip_port, auto=auto, expires=3600,
                                     autoanswer="false", rtp=rtp_port)
    if first_run:
        # A file this version did not write is what a first run finds (the ports
        # still have to be the test's).
        config = config.replace('<cfg vers="2">', '<cfg vers="1">')
    with open(os.path.join(folder, "config.xml"), "w", newline="") as f:
        f.write(config)


def wait_for(what, check, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("no %s within %.0f s" % (what, timeout))


def tray_item(bus, service):
    item = bus.get_object(service, "/StatusNotifierItem")
    return dbus.Interface(item, dbus.PROPERTIES_IFACE), dbus.Interface(item, ITEM)


def menu_windows(display):
    """(x, y) of every mapped 100 x 115 window: the tray menu."""
    tree = display.run("xwininfo", "-root", "-tree")
    found = []
    for m in re.finditer(r"0x[0-9a-f]+ .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)", tree):
        if (int(m.group(1)), int(m.group(2))) == (100, 115):
            found.append((int(m.group(5)), int(m.group(6))))
    return found


def tray_and_instances(cleanup, display, env, session):
    folder = phonetest.scratch_dir("desk-a")
    write_config(folder, phonetest.free_udp_port(), phonetest.free_udp_port(), first_run=True)
    watcher = dbusfakes.start_watcher(session)
    cleanup.append(watcher)

    # Started hidden with a tray: only the tray item shows.
    phone = DesktopPhone("desk-a", folder, env, ["/cmd:hide"])
    cleanup.append(phone)
    service = watcher.expect(r"^registered (\S+) ").group(1)
    time.sleep(0.5)
    assert not display.window_info(TITLE)["mapped"], "the main window shows although /cmd:hide"

    # A first run turns run-at-log-in on: the entry starts the phone hidden.
    entry = os.path.join(env["XDG_CONFIG_HOME"], "autostart", "ZoluPhone.desktop")
    text = wait_for("autostart entry", lambda: os.path.exists(entry) and open(entry).read())
    exec_line = [l for l in text.splitlines() if l.startswith("Exec=")]
    assert exec_line and exec_line[0].endswith(" /cmd:hide"), text

    bus = dbus.bus.BusConnection(session.address)
    props, calls = tray_item(bus, service)
    pixmaps = props.Get(ITEM, "IconPixmap")
    assert pixmaps and len(pixmaps[0][2]) == int(pixmaps[0][0]) * int(pixmaps[0][1]) * 4 > 0, pixmaps
    assert str(props.Get(ITEM, "ToolTip")[2]) == "Zolu"
    calls.Activate(0, 0)
    wait_for("main window after Activate", lambda: display.window_info(TITLE)["mapped"])
    display.screenshot("desktop_services_activated")
    wid = display.run("xdotool", "search", "--name", "^%s$" % TITLE).split()[0]
    assert "_NET_WM_ICON(CARDINAL) = " in display.run("xprop", "-id", wid, "_NET_WM_ICON")[:200], "no window icon"

    # A second start: it ends with 0 at once and the first stays, shown.
    second = DesktopPhone("desk-a-second", folder, env, ready=False)
    cleanup.append(second)
    rc = second.wait(5)
    took = time.time() - second.started
    print("second start ended with %s after %.2f s" % (rc, took))
    assert rc == 0, "second start: exit code %s\n%s" % (rc, "\n".join(second.collect(0.2)))
    assert phone.proc.poll() is None
    assert display.window_info(TITLE)["mapped"]

    # Its /cmd: text is dialled by the first phone: an INVITE for it arrives here.
    peer = Peer()
    cleanup.append(peer)
    dialer = DesktopPhone("desk-a-dial", folder, env, ["/cmd:sip:123@127.0.0.1:%d" % peer.getsockname()[1]],
                          ready=False)
    cleanup.append(dialer)
    assert dialer.wait(5) == 0
    data, _ = peer.recvfrom(65536)
    assert data.startswith(b"INVITE sip:123@127.0.0.1:%d" % peer.getsockname()[1]), data[:80]

    # A link the desktop opens a second phone for lands in the first one's number box, ready
    # for the call button (return).
    link = "sip:456@127.0.0.1:%d" % peer.getsockname()[1]
    linked = DesktopPhone("desk-a-link", folder, env, [link], ready=False)
    cleanup.append(linked)
    assert linked.wait(5) == 0
    time.sleep(0.5)
    display.xdotool("key", "Return")
    deadline = time.time() + 10
    while True:
        data, _ = peer.recvfrom(65536)  # the first call's INVITE may come again meanwhile
        if data.startswith(b"INVITE " + link.encode()):
            break
        assert time.time() < deadline, "no INVITE for the link's address"

    # The tray's menu at the point the tray names, moved by the corner rule; Exit ends.
    calls.ContextMenu(700, 500)
    try:
        wait_for("tray menu at (600, 385)", lambda: (600, 385) in menu_windows(display))
    finally:
        display.screenshot("desktop_services_tray_menu")
    display.click(600 + 50, 385 + 102)  # "Exit"
    assert phone.wait(10) == 0, "Exit: exit code %s" % phone.proc.poll()

    # kill -9 leaves the socket behind; the next start still becomes the phone.
    crashed = DesktopPhone("desk-a-killed", folder, env)
    cleanup.append(crashed)
    crashed.proc.send_signal(signal.SIGKILL)
    crashed.proc.wait()
    after = DesktopPhone("desk-a-after", folder, env)
    cleanup.append(after)
    probe = DesktopPhone("desk-a-probe", folder, env, ready=False)
    cleanup.append(probe)
    assert probe.wait(5) == 0

    # SIGTERM: an orderly end within 3 s, and config.xml loads afterwards.
    after.proc.send_signal(signal.SIGTERM)
    assert after.wait(3) == 0, "SIGTERM: %s" % after.proc.poll()
    with open(os.path.join(folder, "config.xml"), "rb") as f:
        saved = f.read()
    assert saved.startswith(b'<cfg vers="2">\r\n') and saved.rstrip().endswith(b"</cfg>"), saved[-80:]
    xml.dom.minidom.parseString(saved.decode("cp1257"))  # the phone's own 1257 text
    # Hidden to the tray, and the tray goes away: the phone moves to the task bar.
    watcher.collect(0.3)  # the items of the phones before
    again = DesktopPhone("desk-a-again", folder, env, ["/cmd:hide"])
    cleanup.append(again)
    watcher.expect(r"^registered ")
    time.sleep(0.3)
    assert not display.window_info(TITLE)["mapped"]
    watcher.stop()
    wait_for("the window in the task bar", lambda: display.window_state(TITLE) == "Iconic")
    again.proc.send_signal(signal.SIGTERM)
    assert again.wait(3) == 0


def suspend_with_kamailio(cleanup, env, logind):
    k = kamailio.Kamailio("desk-kamailio")
    cleanup.append(k)
    relay = udprelay.SipRelay(k.port)
    cleanup.append(relay)
    folder = phonetest.scratch_dir("desk-b")
    # The console sets the account (the password is kept protected); the window logs in.
    console = phonetest.Phone("desk-b-console", login="alice", password="secret", registrar="127.0.0.1:9",
                              env={"ZOLU_SECRET_KEY_FILE": env["ZOLU_SECRET_KEY_FILE"]})
    console.quit()
    with open(os.path.join(console.dir, "config.xml"), "rb") as f:
        config = f.read().replace(b'auto="off"', b'auto="on"')
    with open(os.path.join(folder, "config.xml"), "wb") as f:
        f.write(config)
    logind.collect(0.5)  # the locks of the phones before this one
    phone = DesktopPhone("desk-b", folder, env, ["--registrar", "127.0.0.1:%d" % relay.port])
    cleanup.append(phone)
    first_lock = logind.expect(r"^inhibit (\d+) sleep\|Zolu Phone\|[^|]*\|delay$").group(1)

    def registered_answers():
        with relay.lock:
            return [t for t, d, text in relay.trace if d == "B>A" and text.startswith("SIP/2.0 200")
                    and re.search(r"(?im)^CSeq:\s*\d+\s+REGISTER", text)]
    wait_for("registration with kamailio", registered_answers, timeout=15)

    def unregisters():
        with relay.lock:
            return [relay.started + t for t, d, text in relay.trace if d == "A>B" and text.startswith("REGISTER")
                    and re.search(r"(?im)^(Expires:\s*0\s*$|Contact:.*expires=0)", text)]
    logind.send("sleep 1")
    logind.expect("^released %s$" % first_lock, timeout=10)
    released_at = time.time()
    sent = unregisters()
    with relay.lock:
        seen = "\n".join("%.3f %s %s" % (t, d, text.split("\r\n")[0]) for t, d, text in relay.trace)
    assert sent and sent[0] <= released_at, "the lock was given back before the un-REGISTER: %s\n%s\nphone:\n%s" % (
        sent, seen, "rc=%s\n" % phone.proc.poll() + "\n".join(phone.collect(0.5)[-30:]))
    answers = len(registered_answers())
    logind.send("sleep 0")
    logind.expect(r"^inhibit \d+ ", timeout=10)
    wait_for("registration after resume", lambda: len(registered_answers()) > answers + 0, timeout=15)
    phone.proc.send_signal(signal.SIGTERM)
    assert phone.wait(10) == 0


def main(cleanup):
    desktop.require("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")
    folder = phonetest.scratch_dir("desk-buses")
    session, system, logind = dbusfakes.buses_with_logind(cleanup, folder)
    display = desktop.Display("1024x768x24")
    cleanup.append(display)
    runtime = tempfile.mkdtemp(prefix="zolu-rt-")  # short: a socket path has 108 bytes
    cleanup.append(Folder(runtime))
    env = dbusfakes.bus_env(session, system, display.env)
    env.update({"XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(folder, "config"),
                "ZOLU_SECRET_KEY_FILE": os.path.join(folder, "secret.key"),
                "ASAN_OPTIONS": "detect_leaks=0"})
    tray_and_instances(cleanup, display, env, session)
    suspend_with_kamailio(cleanup, env, logind)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
