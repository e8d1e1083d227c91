"""The phone book window under Xvfb: a group and a contact with number 123 added through
the dialogs, a double click on the contact puts 123 into the main window's number box (a
chat opened from there is named 123), and phonebook.xml holds both."""
import os
import sys
import time

import phonetest
import windowtest

BOOK_CELL = (26, 50)             # the main window's book/settings grid, book cell
GROUP_ADD = (33 + 23 + 11, 183)  # group buttons: x 33, 8 from the bottom, cells 22 + 1
CONTACT_ADD = (350 - 12 - 23 - 11, 183)
FIRST_CONTACT = (150, 52)
NUMBER_FIELD = (80, 111)
CHAT_BUTTON = (46, 121)
CONFIG = phonetest.CONFIG.replace('capture=""', 'capture="none"')


def dialog(d, book):
    """The dialog over the phone book window (same title, another window)."""
    deadline = time.time() + 10
    while time.time() < deadline:
        ids = d.xdo("search", "--onlyvisible", "--name", "^Zolu-Phone Book$").split()
        others = [i for i in ids if i != book]
        if others:
            return others[-1]
        time.sleep(0.2)
    raise AssertionError("no dialog opened")


def main(cleanup):
    windowtest.require("Xvfb", "openbox", "xdotool", "import")
    d = windowtest.Display("book-display")
    cleanup.append(d)
    sip, rtp = phonetest.free_udp_port(), phonetest.free_udp_port()
    phone = windowtest.WindowedPhone("book-phone", d, sip_port=sip, config=CONFIG.format(
        login="", name="book", sip=sip, auto="off", expires=3600, autoanswer="false", rtp=rtp),
        extra_args=["--registrar", "127.0.0.1:9"])
    cleanup.append(phone)
    main_window = d.window("Zolu-Phone")
    d.click_in(main_window, *BOOK_CELL)
    book = d.window("Zolu-Phone Book")

    d.click_in(book, *GROUP_ADD)
    dialog(d, book)
    d.type("Friends")
    d.key("Return")
    time.sleep(0.3)

    d.click_in(book, *CONTACT_ADD)
    contact = dialog(d, book)
    d.type("Ann")
    d.click_in(contact, *NUMBER_FIELD)
    d.type("123")
    d.key("Tab")
    time.sleep(0.3)
    d.shot("windowed_phone_book")

    with open(os.path.join(phone.dir, "phonebook.xml"), encoding="latin-1") as f:
        text = f.read()
    assert 'name="Friends"' in text, text
    assert 'nick="Ann"' in text and 'contact="123"' in text, text

    d.click_in(book, *FIRST_CONTACT, double=True)
    d.click_in(main_window, *CHAT_BUTTON)
    d.window("123")
    d.shot("windowed_phone_book_number")


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
