"""A windowed phone started with "/cmd:ADDRESS" dials it, as if typed and the call button
pressed; the called console phone sees the call arrive and the caller's window shows it."""
import sys

import desktop
import phonetest


def main():
    desktop.require("Xvfb", "openbox", "xwininfo", "xprop", "xdotool", "import", "convert", "compare")
    if not phonetest.PHONE:
        phonetest.skip("ZOLU_PHONE not set")
    callee = phonetest.Phone("cmd_callee")
    d = desktop.Display()
    caller = None
    try:
        caller = desktop.WindowPhone("cmd_caller", d, extra_args=["/cmd:dc:127.0.0.1:%d" % callee.sip_port])
        callee.expect(r"^call \d+ added", timeout=15)
        callee.expect(r"^ring start", timeout=5)
        d.screenshot("windowed_command_line_calling")
        assert caller.info()["mapped"]
        assert caller.stop() == 0
        caller = None
        callee.expect(r"^call \d+ removed", timeout=10)
        print("command line dial: ok")
        return 0
    finally:
        if caller:
            caller.stop()
        callee.quit()
        d.stop()


if __name__ == "__main__":
    sys.exit(main())
