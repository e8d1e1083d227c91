"""Which front end zolu-phone runs: without a display the terminal one, saying so in one
line on stderr; with a display its window, unless --console asks for the terminal."""
import os
import subprocess
import sys

import desktop
import phonetest


def run(args, env, stdin="quit\n"):
    return subprocess.run([phonetest.PHONE] + args, input=stdin, capture_output=True, text=True, env=env, timeout=30)


def main():
    if not phonetest.PHONE:
        phonetest.skip("ZOLU_PHONE not set")
    data = phonetest.scratch_dir("front_end")
    common = ["--data-dir", data, "--local-address", "127.0.0.1", "--audio", "none", "--stun-server=",
              "--domain", "127.0.0.1"]
    with open(os.path.join(data, "config.xml"), "w", newline="") as f:
        f.write(phonetest.CONFIG.format(login="", name="fe", sip=phonetest.free_udp_port(), auto="off",
                                        expires=3600, autoanswer="false", rtp=phonetest.free_udp_port()))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    r = run(common, env)
    assert r.returncode == 0, (r.returncode, r.stderr)
    assert r.stdout.startswith("ready sip="), r.stdout
    lines = [l for l in r.stderr.splitlines() if l.strip()]
    assert lines == ["zolu-phone: no display; running in the terminal"], lines

    desktop.require("Xvfb", "openbox", "xwininfo", "xprop", "xdotool")
    d = desktop.Display()
    try:
        r = run(common + ["--console"], dict(d.env, ASAN_OPTIONS="detect_leaks=0"))
        assert r.returncode == 0, (r.returncode, r.stderr)
        assert r.stdout.startswith("ready sip="), r.stdout
        assert "window ready" not in r.stdout and "terminal" not in r.stderr, (r.stdout, r.stderr)
        phone = desktop.WindowPhone("front_end_window", d)
        try:
            assert phone.info()["mapped"]
        finally:
            assert phone.stop() == 0
    finally:
        d.stop()
    print("front end choice: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
