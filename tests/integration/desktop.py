"""Real windows for the integration tests: a private Xvfb display with openbox, xdotool to
drive it, xwininfo/xprop to read it and screenshots kept in the build folder."""
import os
import re
import shutil
import subprocess
import tempfile
import time

import phonetest

BUILD = os.environ.get("ZOLU_BUILD_DIR", os.path.join(phonetest.SOURCE, "build", "dev"))


def require(*tools):
    for tool in tools:
        if not shutil.which(tool):
            phonetest.skip("%s not installed" % tool)


class Display:
    """Xvfb on a display number of its own choosing, with openbox as its window manager."""

    def __init__(self, screen="800x600x24", cleanup=None):
        fd_read, fd_write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd_write), "-screen", "0", screen, "-br",
                                      "-nolisten", "tcp"], pass_fds=(fd_write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(fd_write)
        with os.fdopen(fd_read) as f:
            number = f.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # openbox is up when it has taken the screen's window manager selection.
        for _ in range(100):
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                               text=True)
            if "window id" in r.stdout:
                break
            time.sleep(0.05)

    def stop(self):
        for p in (self.wm, self.xvfb):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30).stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args])

    def window_info(self, title):
        """xwininfo of the window with that title: a dict of x, y, width, height, mapped,
        shaped (and the raw text)."""
        text = self.run("xwininfo", "-name", title, "-shape")
        info = {"text": text}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("width", "Width"),
                           ("height", "Height")):
            m = re.search(r"%s:\s+(-?\d+)" % label, text)
            info[key] = int(m.group(1)) if m else None
        info["mapped"] = "IsViewable" in text
        info["shaped"] = "Window shape extents" in text
        return info

    def window_state(self, title):
        """WM_STATE of the window: "Normal", "Iconic", "Withdrawn" or ""."""
        wid = self.run("xdotool", "search", "--name", "^%s$" % title).split()
        if not wid:
            return ""
        text = self.run("xprop", "-id", wid[0], "WM_STATE")
        m = re.search(r"window state:\s+(\w+)", text)
        return m.group(1) if m else ""

    def screenshot(self, name):
        """The whole screen into the build folder; returns its path."""
        path = os.path.join(BUILD, name + ".png")
        self.run("import", "-window", "root", path)
        return path

    def click(self, x, y, button=1):
        # The pointer settles before the click, as a hand's would.
        self.xdotool("mousemove", x, y)
        time.sleep(0.15)
        self.xdotool("click", button)
        time.sleep(0.15)


def crop_differs(a, b, geometry, fuzz="10%", threshold=20):
    """Whether two screenshots differ in more than `threshold` pixels inside geometry
    ("WxH+X+Y")."""
    tmp = tempfile.mkdtemp()
    try:
        pa, pb = os.path.join(tmp, "a.png"), os.path.join(tmp, "b.png")
        subprocess.run(["convert", a, "-crop", geometry, "+repage", pa], check=True)
        subprocess.run(["convert", b, "-crop", geometry, "+repage", pb], check=True)
        r = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, pa, pb, os.path.join(tmp, "d.png")],
                           capture_output=True, text=True)
        value = r.stderr.strip().split()[0] if r.stderr.strip() else "0"
        return float(value) > threshold
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def pixel(path, x, y):
    """The (r, g, b) of one pixel of a screenshot."""
    out = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in m.groups()) if m else None


class WindowPhone(phonetest.LineProcess):
    """A windowed zolu-phone on a display, with a data folder and ports of its own."""

    def __init__(self, name, display, extra_args=(), config_version=2):
        self.name = name
        self.display = display
        self.sip_port = phonetest.free_udp_port()
        self.rtp_port = phonetest.free_udp_port()
        self.dir = phonetest.scratch_dir(name)
        with open(os.path.join(self.dir, "config.xml"), "w", newline="") as f:
            f.write(phonetest.CONFIG.format(login="", name=name, sip=self.sip_port, auto="off", expires=3600,
                                            autoanswer="false", rtp=self.rtp_port)
                    .replace('<cfg vers="2">', '<cfg vers="%d">' % config_version))
        env = dict(display.env)
        env.setdefault("ZOLU_SECRET_KEY_FILE", os.path.join(self.dir, "secret.key"))
        # The desktop services stay inside the test: the autostart entry in the phone's own
        # folder, no session or system bus of the machine (no tray, no logind) unless the
        # display's environment names the test's own.
        env.setdefault("XDG_CONFIG_HOME", os.path.join(self.dir, "xdg-config"))
        env.setdefault("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zolu-no-bus")
        env.setdefault("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zolu-no-bus")
        # SDL's X11 and D-Bus libraries keep some memory to the end.
        env["ASAN_OPTIONS"] = "detect_leaks=0"
        args = [phonetest.PHONE, "--data-dir", self.dir, "--local-address", "127.0.0.1", "--audio", "none",
                "--stun-server=", "--domain", "127.0.0.1"] + list(extra_args)
        self.start_reading(subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True, bufsize=1, env=env))
        self.expect(r"^window ready", timeout=20)

    def info(self):
        return self.display.window_info("Zolu-Phone")

    def stop(self, timeout=10):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode
