"""With a tray on the desktop (a StatusNotifierWatcher of the test's own on a private
session bus), closing the main window hides it instead of minimizing it: the window is
unmapped, not in the task bar, and the phone goes on."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbusfakes  # noqa: E402

dbusfakes.need_dbus_python()

import desktop  # noqa: E402
import phonetest  # noqa: E402


def main(cleanup):
    desktop.require("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import")
    if not phonetest.PHONE:
        phonetest.skip("ZOLU_PHONE not set")
    folder = phonetest.scratch_dir("tray-buses")
    session = dbusfakes.Bus(folder, "session")
    cleanup.append(session)
    watcher = dbusfakes.start_watcher(session)
    cleanup.append(watcher)
    display = desktop.Display()
    cleanup.append(display)
    display.env["DBUS_SESSION_BUS_ADDRESS"] = session.address
    phone = desktop.WindowPhone("tray_close", display)
    cleanup.append(phone)
    watcher.expect(r"^registered ")
    info = phone.info()
    assert info["mapped"], info["text"]
    display.click(info["x"] + 310 - 6 - 12, info["y"] + 6 + 8)  # the close button
    for _ in range(50):
        if not phone.info()["mapped"]:
            break
        time.sleep(0.1)
    display.screenshot("main_window_closed_to_tray")
    assert not phone.info()["mapped"], "the window still shows"
    assert display.window_state("Zolu-Phone") != "Iconic", "minimized although a tray is there"
    assert phone.proc.poll() is None, "closing the window ended the phone"
    assert phone.stop() == 0


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
