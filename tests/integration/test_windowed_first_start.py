"""A first start (a config.xml older than version 2) opens the settings window beside the
main window; a configured phone (version 2) does not."""
import os
import sys
import time

import desktop
import phonetest


def main():
    desktop.require("Xvfb", "openbox", "xdotool", "xwininfo", "xprop")
    if not phonetest.PHONE:
        phonetest.skip("ZOLU_PHONE not set")
    d = desktop.Display()
    phones = []
    try:
        configured = desktop.WindowPhone("first_start_v2", d)
        phones.append(configured)
        time.sleep(0.5)
        assert not d.window_info("Zolu-Config")["mapped"], "settings opened for a configured phone"
        assert configured.stop() == 0
        phones.remove(configured)

        first = desktop.WindowPhone("first_start_v1", d, config_version=1)
        phones.append(first)
        for _ in range(50):
            if d.window_info("Zolu-Config")["mapped"]:
                break
            time.sleep(0.1)
        d.screenshot("windowed_first_start")
        assert d.window_info("Zolu-Config")["mapped"], "no settings window at the first start"
        assert first.info()["mapped"]
        assert first.stop() == 0
        phones.remove(first)
        print("first start: ok")
        return 0
    finally:
        for p in phones:
            p.stop()
        d.stop()


if __name__ == "__main__":
    sys.exit(main())
