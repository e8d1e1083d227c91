"""The settings window under Xvfb: the login, the registrar field and the SIP port are
changed by typing, the fixed playout delay is checked on the Audio page, Ok writes config.xml, and a restart logs in at that registrar (kamailio
sees the REGISTER from the new port)."""
import re
import sys
import time

import phonetest
import windowtest
from kamailio import Kamailio

LOGIN_NAME = (160, 73)
PASSWORD = (160, 125)
REGISTRAR = (160, 65)
SIP_PORT = (130, 73)
FIXED_PLAYOUT = (160, 147)

CONFIG = phonetest.CONFIG.replace('capture=""', 'capture="none"').replace('auto="{auto}"', 'auto="on"')


def replace_text(d, wid, at, text):
    d.click_in(wid, *at)
    d.key("End")
    d.xdo("key", "--repeat", 40, "--delay", 10, "BackSpace")
    d.type(text)


def main(cleanup):
    windowtest.require("Xvfb", "openbox", "xdotool", "import", "kamailio")
    k = Kamailio("settings-kamailio")
    cleanup.append(k)
    d = windowtest.Display("settings-display")
    cleanup.append(d)
    sip_port = phonetest.free_udp_port()
    new_port = phonetest.free_udp_port()
    rtp = phonetest.free_udp_port()
    config = CONFIG.format(login="", name="settings", sip=sip_port, auto="on", expires=3600, autoanswer="false",
                           rtp=rtp)
    # The first run gets a dead loopback registrar on its command line: nothing may ask DNS.
    phone = windowtest.WindowedPhone("settings-phone", d, sip_port=sip_port, config=config,
                                     extra_args=["--registrar", "127.0.0.1:9"])
    cleanup.append(phone)
    main_window = d.window("Zolu-Phone")
    settings = windowtest.open_settings(d, main_window, shot="windowed_settings_open")
    windowtest.settings_page(d, settings, "Login")
    replace_text(d, settings, LOGIN_NAME, "alice")
    replace_text(d, settings, PASSWORD, "secret")
    windowtest.settings_page(d, settings, "Server")
    replace_text(d, settings, REGISTRAR, k.address)
    d.shot("windowed_settings_server")
    windowtest.settings_page(d, settings, "Net config")
    replace_text(d, settings, SIP_PORT, str(new_port))
    d.shot("windowed_settings_net")
    windowtest.settings_page(d, settings, "Audio")
    d.click_in(settings, *FIXED_PLAYOUT)
    d.shot("windowed_settings_audio")
    d.click_in(settings, *windowtest.SETTINGS_OK)
    deadline = time.time() + 5
    text = ""
    while time.time() < deadline:
        with open(phone.config_path, encoding="latin-1") as f:
            text = f.read()
        if 'host="%s"' % k.address in text:
            break
        time.sleep(0.2)
    assert '<registrar auto="on" expires="3600" host="%s"/>' % k.address in text, text
    assert 'sipport="%d"' % new_port in text, text
    assert 'play="true" playout="fixed">' in text, text
    assert 'loginname="alice"' in text and 'pwd=""' not in text, text
    assert "secret" not in text, "the password is stored in the clear"
    assert not phone.opened(), "a page was opened: %s" % phone.opened()

    # A restart without the command-line registrar uses the stored one and the new port.
    phone.close()
    phone.args = [a for a in phone.args if a not in ("--registrar", "127.0.0.1:9")]
    phone.start()
    deadline = time.time() + 15
    pattern = re.compile(r"request REGISTER from 127\.0\.0\.1:%d " % new_port)
    while time.time() < deadline and not pattern.search(k.log()):
        time.sleep(0.25)
    assert pattern.search(k.log()), "kamailio saw no REGISTER from port %d:\n%s" % (new_port, k.log()[-2000:])


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
