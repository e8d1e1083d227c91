"""Helpers for the settings, phone book and chat window tests: windowed phones with the
chat trace, the drop hook and a stand-in link opener, on desktop.py's displays."""
import os
import subprocess
import time

import desktop
import phonetest


require = desktop.require


class Display(desktop.Display):
    """The shared Xvfb and openbox display, with the helpers these tests drive windows by:
    a window's id by its exact name, clicks relative to it, typing and keys."""

    def __init__(self, name, screen="800x600x24"):
        super().__init__(screen)
        self.label = name
        self.display = self.name

    def xdo(self, *args):
        return self.xdotool(*args).strip()

    def window(self, name, timeout=10.0):
        """The id of the visible window with this exact name."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            ids = self.xdo("search", "--onlyvisible", "--name", "^%s$" % name).split()
            if ids:
                return ids[-1]
            time.sleep(0.2)
        raise AssertionError("%s: no window named %r" % (self.label, name))

    def origin(self, wid):
        out = self.xdo("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def click_in(self, wid, x, y, button=1, double=False):
        ox, oy = self.origin(wid)
        self.xdo("mousemove", ox + x, oy + y)
        time.sleep(0.1)
        if double:
            self.xdo("click", "--repeat", 2, "--delay", 80, button)
        else:
            self.xdo("click", button)
        time.sleep(0.2)

    def type(self, text):
        self.xdo("type", "--delay", 40, text)
        time.sleep(0.2)

    def key(self, *keys):
        self.xdo("key", *keys)
        time.sleep(0.2)

    def shot(self, name):
        path = self.screenshot(name)
        print("screenshot: " + path)
        return path


# The settings window, as the main window opens it.
SETTINGS_CELL = (41, 50)  # the main window's book/settings grid, settings cell
SETTINGS_OK = (310 - 112 - 49, 219 - 7 - 12)
# Page list entries (16 high) once the list is scrolled to its top (it opens at its end).
SETTINGS_PAGE_Y = {"Login": 52, "Server": 68, "Net config": 100, "Ringing tone": 116, "Audio": 148}


def open_settings(d, main_window, shot=None):
    """Opens the settings from the main window and scrolls its page list to the top.
    The settings window's id."""
    d.click_in(main_window, *SETTINGS_CELL)
    settings = d.window("Zolu-Config")
    if shot:
        d.shot(shot)
    d.click_in(settings, 50, 120)  # the pointer over the list, which scrolls to its top
    d.xdo("click", "--repeat", 3, "--delay", 50, 4)
    return settings


def settings_page(d, settings, name):
    d.click_in(settings, 50, SETTINGS_PAGE_Y[name])


class WindowedPhone(phonetest.LineProcess):
    """zolu-phone with its windows on a display; standard output carries the chat trace."""

    def __init__(self, name, display, sip_port=None, registrar=None, config=None, extra_args=()):
        self.name = name
        self.display = display
        self.sip_port = sip_port or phonetest.free_udp_port()
        self.rtp_port = phonetest.free_udp_port()
        self.dir = phonetest.scratch_dir(name)
        self.config_path = os.path.join(self.dir, "config.xml")
        with open(self.config_path, "w", newline="") as f:
            f.write(config if config is not None else phonetest.CONFIG.format(
                login="", name=name, sip=self.sip_port, auto="off", expires=3600, autoanswer="false",
                rtp=self.rtp_port))
        self.args = [phonetest.PHONE, "--data-dir", self.dir, "--local-address", "127.0.0.1", "--audio", "none",
                     "--stun-server=", "--domain", "127.0.0.1"]
        if registrar:
            self.args += ["--registrar", registrar]
        self.args += list(extra_args)
        self.drop_trigger = os.path.join(self.dir, "drop-trigger")
        # Links and web pages go to a stand-in opener that only notes them: nothing leaves
        # the machine.
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin, exist_ok=True)
        self.opened_log = os.path.join(self.dir, "opened.txt")
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\n' % self.opened_log)
        os.chmod(opener, 0o755)
        self.start()

    def start(self):
        env = dict(self.display.env, ZOLU_CHAT_TRACE="1", ZOLU_TEST_DROP_TRIGGER=self.drop_trigger,
                   ASAN_OPTIONS="detect_leaks=0", PATH=self.bin + ":" + os.environ.get("PATH", ""))
        env.setdefault("ZOLU_SECRET_KEY_FILE", os.path.join(self.dir, "secret.key"))
        self.start_reading(subprocess.Popen(self.args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True, bufsize=1, env=env))
        self.expect(r"^window ready", timeout=20)
        time.sleep(0.5)

    def opened(self):
        """The links and pages the phone asked to open."""
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return f.read().split()

    def drop(self, paths):
        """Drops files on the window with the keyboard focus (the backend's test hook)."""
        tmp = self.drop_trigger + ".tmp"
        with open(tmp, "w") as f:
            f.write("\n".join(paths) + "\n")
        os.rename(tmp, self.drop_trigger)

    def close(self):
        """An orderly end: the main window's close request."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode

    def stop(self):
        self.close()
