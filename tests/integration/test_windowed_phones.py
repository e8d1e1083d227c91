"""Two windowed phones, each on its own X display, call each other as users would: A types
B's address (keyboard and dial pad) and clicks the call button, B sees the ringing row and
answers with its call button, both rows count the call's time, A's hang-up button ends it on
both. The screenshots of every step are kept in the build folder."""
import sys
import time

import desktop
import phonetest

# Places in the 310 x 141 main window.
DISPLAY_AREA = (7 + 11, 32 + 25, 181, 39)  # the number box / call list inside the display
ROW_STATUS = (7 + 11 + 121, 32 + 25 + 3, 58, 14)  # right third of the first call row
CALL_BUTTON = (84 + 36, 141 - 7 - 12)
HANG_UP_BUTTON = (158 + 25, 141 - 7 - 12)
DIAL_PAD = (310 - 7 - 91, 141 - 7 - 101)  # top-left of the 4 x 3 pad, cells 29 x 24, gap 1
DIAL_CELLS = {"1": 1, "2": 2, "3": 3, "4": 4, "5": 5, "6": 6, "7": 7, "8": 8, "9": 9, "*": 10, "0": 11, "#": 12}


def geometry(phone, area):
    info = phone.info()
    x, y, w, h = area
    return "%dx%d+%d+%d" % (w, h, info["x"] + x, info["y"] + y)


def at(phone, point):
    info = phone.info()
    return info["x"] + point[0], info["y"] + point[1]


def press_dial_pad(phone, digit):
    cell = DIAL_CELLS[digit] - 1
    x = DIAL_PAD[0] + (cell % 3) * 30 + 14
    y = DIAL_PAD[1] + (cell // 3) * 25 + 12
    phone.display.click(*at(phone, (x, y)))


def wait_until(what, check, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if check():
            return
        time.sleep(0.2)
    raise AssertionError("timed out: " + what)


def main():
    desktop.require("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "compare")
    if not phonetest.PHONE:
        phonetest.skip("ZOLU_PHONE not set")
    displays, phones = [], []
    try:
        for name in ("win_a", "win_b"):
            d = desktop.Display()
            displays.append(d)
            phones.append(desktop.WindowPhone(name, d))
        a, b = phones
        for p in phones:
            info = p.info()
            assert info["mapped"] and info["width"] == 310 and info["height"] == 141, info["text"]
        idle_b = b.display.screenshot("windowed_b_0_idle")
        a.display.screenshot("windowed_a_0_idle")

        # A: the address typed and partly dialled on the pad.
        a.display.click(*at(a, (100, 80)))
        a.display.xdotool("type", "--delay", "40", "dc:")
        for digit in "127":
            press_dial_pad(a, digit)
        a.display.xdotool("type", "--delay", "40", ".0.0.1:%d" % b.sip_port)
        time.sleep(0.3)
        typed_a = a.display.screenshot("windowed_a_1_typed")
        assert desktop.crop_differs(desktop.BUILD + "/windowed_a_0_idle.png", typed_a, geometry(a, DISPLAY_AREA)), \
            "the number box did not change"

        a.display.click(*at(a, CALL_BUTTON))
        wait_until("B shows a ringing row",
                   lambda: desktop.crop_differs(idle_b, b.display.screenshot("windowed_b_2_ringing"),
                                                geometry(b, DISPLAY_AREA)))
        a.display.screenshot("windowed_a_2_calling")

        # B answers with its call button; both rows then count the seconds.
        b.display.click(*at(b, CALL_BUTTON))
        time.sleep(1.2)
        first = [p.display.screenshot("windowed_%s_3_talking" % p.name[-1]) for p in phones]
        time.sleep(2.2)
        second = [p.display.screenshot("windowed_%s_4_later" % p.name[-1]) for p in phones]
        for p, s1, s2 in zip(phones, first, second):
            assert desktop.crop_differs(s1, s2, geometry(p, ROW_STATUS), threshold=3), \
                "%s: the timer does not run" % p.name

        # A hangs up: both displays go back to the number box.
        a.display.click(*at(a, HANG_UP_BUTTON))
        wait_until("B's row is gone",
                   lambda: not desktop.crop_differs(idle_b, b.display.screenshot("windowed_b_5_ended"),
                                                    geometry(b, DISPLAY_AREA)))
        wait_until("A shows its number box again",
                   lambda: not desktop.crop_differs(typed_a, a.display.screenshot("windowed_a_5_ended"),
                                                    geometry(a, DISPLAY_AREA)))
        for p in phones:
            rc = p.stop()
            assert rc == 0, "%s ended with %s:\n%s" % (p.name, rc, "\n".join(p.collect()))
        print("windowed call: ok")
        return 0
    finally:
        for p in phones:
            p.stop()
        for d in displays:
            d.stop()


if __name__ == "__main__":
    sys.exit(main())
