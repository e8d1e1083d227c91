"""Private D-Bus daemons and the small stand-ins the desktop-service tests talk to: a
StatusNotifierWatcher (the tray) on a session bus and logind on a "system" bus. The
stand-ins run as their own processes (python3-dbus with the GLib main loop), read commands
on stdin and print one line per event, so a test drives them like the phone itself."""
import os
import shutil
import subprocess
import sys
import tempfile

import phonetest

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def need_dbus_python():
    """python3-dbus belongs to the system's python; the test re-runs itself there."""
    try:
        import dbus  # noqa: F401
        import gi  # noqa: F401
        return
    except ImportError:
        pass
    if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.path.exists(SYSTEM_PYTHON):
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    phonetest.skip("python3-dbus not installed")


class Bus:
    """A dbus-daemon of our own, listening on a socket in the scratch folder."""

    def __init__(self, folder, name):
        if not shutil.which("dbus-daemon"):
            phonetest.skip("dbus-daemon not installed")
        self.name = name
        # A socket path has room for 108 bytes: the socket lives in a short folder of its own.
        self.socket_dir = tempfile.mkdtemp(prefix="zolu-bus-")
        socket = os.path.join(self.socket_dir, name + ".sock")
        config = os.path.join(folder, name + ".conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(socket=socket))
        self.proc = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                      "--print-address=1"], stdout=subprocess.PIPE, text=True)
        self.address = self.proc.stdout.readline().strip()
        assert self.address.startswith("unix:"), "dbus-daemon did not start: %r" % self.address

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=5)
        shutil.rmtree(self.socket_dir, ignore_errors=True)


class Helper(phonetest.LineProcess):
    """A stand-in or probe on stdin/stdout lines."""

    def __init__(self, args, name, env):
        self.name = name
        proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env,
                                start_new_session=True)
        self.start_reading(proc)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def kill(self):
        self.stop()


def buses_with_logind(cleanup, folder):
    """A session bus, a "system" bus with the logind stand-in on it: (session, system,
    logind), all in cleanup."""
    session = Bus(folder, "session")
    cleanup.append(session)
    system = Bus(folder, "system")
    cleanup.append(system)
    logind = start_logind(system)
    cleanup.append(logind)
    return session, system, logind


def bus_env(session=None, system=None, base=None):
    env = dict(base or os.environ)
    env["DBUS_SESSION_BUS_ADDRESS"] = session.address if session else "unix:path=/nonexistent/zolu-no-bus"
    env["DBUS_SYSTEM_BUS_ADDRESS"] = system.address if system else "unix:path=/nonexistent/zolu-no-bus"
    return env


def start_watcher(session, name="watcher"):
    w = Helper([SYSTEM_PYTHON, os.path.join(HERE, "tools", "fake_sni_watcher.py")], name, bus_env(session))
    w.expect("^ready$")
    return w


def start_logind(system, name="logind"):
    # The stand-in connects as to a session bus: the test's "system" bus is one too.
    l = Helper([SYSTEM_PYTHON, os.path.join(HERE, "tools", "fake_logind.py")], name, bus_env(session=system))
    l.expect("^ready$")
    return l
