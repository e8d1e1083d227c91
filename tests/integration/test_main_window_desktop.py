"""The main window on a real X display with openbox: its rounded shape, a drag by its title
bar moves it, closing it without a tray (it goes to the task bar, minimized), and a start
with /cmd:hide that never maps it."""
import sys
import time

import desktop
import phonetest


def main():
    desktop.require("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert")
    if not phonetest.PHONE:
        phonetest.skip("ZOLU_PHONE not set")
    d = desktop.Display()
    phone = hidden = None
    try:
        phone = desktop.WindowPhone("desk_a", d)
        info = phone.info()
        assert info["mapped"], info["text"]
        assert info["shaped"], info["text"]
        # Centred on the 800 x 600 screen.
        assert (info["x"], info["y"]) == ((800 - 310) // 2, (600 - 141) // 2), info["text"]
        shot = d.screenshot("main_window_shape")
        # The cut corner shows the screen's black; inside, the window's own colours.
        assert desktop.pixel(shot, info["x"], info["y"]) == (0, 0, 0), desktop.pixel(shot, info["x"], info["y"])
        assert desktop.pixel(shot, info["x"] + 150, info["y"] + 70) != (0, 0, 0)

        # A drag by the title bar (between the logo and the minimize button) moves the window
        # by as much as the pointer moved.
        x0, y0 = info["x"], info["y"]
        d.xdotool("mousemove", x0 + 150, y0 + 12)
        time.sleep(0.2)
        d.xdotool("mousedown", 1)
        time.sleep(0.2)
        for step in range(1, 11):
            d.xdotool("mousemove", x0 + 150 + 6 * step, y0 + 12 + 4 * step)
            time.sleep(0.05)
        time.sleep(0.2)
        d.xdotool("mouseup", 1)
        for _ in range(30):
            info = phone.info()
            if (info["x"], info["y"]) == (x0 + 60, y0 + 40):
                break
            time.sleep(0.1)
        d.screenshot("main_window_dragged")
        assert (info["x"], info["y"]) == (x0 + 60, y0 + 40), "moved from %d,%d to %d,%d" % (
            x0, y0, info["x"], info["y"])

        # The close button (6 from the right, 6 from the top, 23 x 17) minimizes: no tray here.
        d.click(info["x"] + 310 - 6 - 12, info["y"] + 6 + 8)
        for _ in range(50):
            if d.window_state("Zolu-Phone") == "Iconic":
                break
            time.sleep(0.1)
        assert d.window_state("Zolu-Phone") == "Iconic", d.window_state("Zolu-Phone")
        d.screenshot("main_window_closed")
        assert phone.proc.poll() is None, "closing the window ended the phone"
        assert phone.stop() == 0
        phone = None

        # /cmd:hide: the window is never mapped (without a tray it waits minimized).
        hidden = desktop.WindowPhone("desk_hidden", d, extra_args=["/cmd:hide"])
        time.sleep(0.5)
        info = hidden.info()
        assert not info["mapped"], info["text"]
        assert d.window_state("Zolu-Phone") in ("Iconic", "Withdrawn", ""), d.window_state("Zolu-Phone")
        d.screenshot("main_window_hidden_start")
        assert hidden.stop() == 0
        hidden = None
        print("main window on the desktop: ok")
        return 0
    finally:
        for p in (phone, hidden):
            if p:
                p.stop()
        d.stop()


if __name__ == "__main__":
    sys.exit(main())
