"""Two windowed phones under Xvfb, each on its own display, driven with xdotool: A types
B's dc: address and presses Chat, types a line and return; B's chat window appears with
the line, B answers, A sees it. A file dropped on A's chat window is accepted on B with the
accept button: it arrives byte-identical and both rows end with their end texts."""
import os
import sys

import phonetest
import windowtest

# The main window's Chat button (10, 141 - 7 - 25; 72 x 25) and the chat window's input box.
CHAT_BUTTON = (46, 121)
CHAT_INPUT = (60, 260)


def main(cleanup):
    windowtest.require("Xvfb", "openbox", "xdotool", "import")
    da = windowtest.Display("chat-display-a")
    cleanup.append(da)
    db = windowtest.Display("chat-display-b")
    cleanup.append(db)
    a = windowtest.WindowedPhone("chat-a", da)
    cleanup.append(a)
    b = windowtest.WindowedPhone("chat-b", db)
    cleanup.append(b)
    target = "dc:127.0.0.1:%d" % b.sip_port

    main_a = da.window("Zolu-Phone")
    da.click_in(main_a, 100, 60)
    da.type(target)
    da.click_in(main_a, *CHAT_BUTTON)
    chat_a = da.window(target)
    da.click_in(chat_a, *CHAT_INPUT)
    da.type("hello from A")
    da.key("Return")
    a.expect(r"^chat line 0 hello from A$")

    b.expect(r"^chat line 1 hello from A$", timeout=15)
    chat_b = db.window(r"sip:.*@127\.0\.0\.1:%d" % a.sip_port)
    db.shot("windowed_chat_b")
    db.click_in(chat_b, *CHAT_INPUT)
    db.type("hi A, B here")
    db.key("Return")
    b.expect(r"^chat line 0 hi A, B here$")
    a.expect(r"^chat line 1 hi A, B here$", timeout=15)

    # A file dropped on A's chat window; B accepts it with the row's button.
    path = os.path.join(a.dir, "photo.bin")
    payload = os.urandom(150 * 1024 + 77)
    with open(path, "wb") as f:
        f.write(payload)
    da.click_in(chat_a, *CHAT_INPUT)
    a.drop([path])
    m = b.expect(r"^chat accept (\d+) (\d+)$", timeout=15)
    db.shot("windowed_chat_offer_b")
    db.click_in(chat_b, int(m.group(1)), int(m.group(2)))
    b.expect(r"^chat accepted photo\.bin$")
    b.expect(r"^chat row File received, \d+ sec: photo\.bin$", timeout=30)
    a.expect(r"^chat row File sent, \d+ sec: %s$" % path.replace(".", r"\."), timeout=30)
    received = [os.path.join(b.dir, n) for n in os.listdir(b.dir) if n.startswith("photo")]
    assert received, "no file in B's data folder: %s" % os.listdir(b.dir)
    with open(received[0], "rb") as f:
        assert f.read() == payload, "the received file differs"
    da.shot("windowed_chat_a")
    db.shot("windowed_chat_b_done")


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
