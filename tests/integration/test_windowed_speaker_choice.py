"""The speaker chosen in the settings window under Xvfb, on a private PulseAudio with two
null sinks (SinkOne the default, SinkTwo). The phone runs on the SDL backend. The ring
preview of the "Ringing tone" page is heard on SinkOne at first; SinkTwo is then picked
from the Audio page's output list (its "v" button). The phone stays up with no message
box of its own, the preview is now heard on SinkTwo and not on SinkOne, and after Ok
config.xml names SinkTwo as the playback device."""
import array
import os
import re
import subprocess
import sys
import time

import audiocheck
import phonetest
import privatepulse
import windowtest
from privatepulse import pactl

PLAY_OR_STOP = (95 + 9 + 10 + 60, 35 + 9 + 12 + 11)
OUTPUT_CHOICE = (271, 123)  # the "v" button of the Audio output field
# The output list opens under the field, one 16-high entry a device in the server's order.
SECOND_DEVICE = (135, 168)
LOUD = 1000  # RMS of the ring preview at the default ring volume is near 3000
SILENT = 50

# A melody of its own for the preview: the "Ringing tone" page lists the file's melodies.
CONFIG = phonetest.CONFIG.replace('outMsgCol="130,52,0" />\r\n',
                                  'outMsgCol="130,52,0" />\r\n      <melody name="Loud">8C(32),Db,D,Eb,E</melody>\r\n')


def levels_during_preview(d, settings, shot, seconds=3.0):
    """Plays the ring preview for `seconds` (it sounds 0.7 s of every 1.5 s) and returns
    the RMS level recorded from each sink's monitor meanwhile."""
    windowtest.settings_page(d, settings, "Ringing tone")
    records = {}
    for sink in ("one", "two"):
        path = os.path.join(phonetest.SCRATCH, "%s-%s.raw" % (shot, sink))
        out = open(path, "wb")
        proc = subprocess.Popen(["parec", "--latency-msec=20", "-d", sink + ".monitor", "--format=s16le",
                                 "--rate=8000", "--channels=1", "--raw"], stdout=out, stderr=subprocess.DEVNULL)
        records[sink] = (path, out, proc)
    try:
        time.sleep(0.3)  # both recordings running
        d.click_in(settings, *PLAY_OR_STOP)
        time.sleep(seconds)
        d.shot(shot)
        d.click_in(settings, *PLAY_OR_STOP)
        time.sleep(0.2)
    finally:
        for path, out, proc in records.values():
            proc.kill()
            proc.wait()
            out.close()
    levels = {}
    for sink, (path, _, _) in records.items():
        samples = array.array("h")
        with open(path, "rb") as f:
            raw = f.read()
        samples.frombytes(raw[: len(raw) // 2 * 2])
        levels[sink] = audiocheck.rms(samples)
    return levels


def stray_windows(d, phone, known):
    """The phone's visible windows other than those in `known` (a message box has no name)."""
    ids = d.xdo("search", "--onlyvisible", "--pid", phone.proc.pid).split()
    return [w for w in ids if w not in known]


def main(cleanup):
    windowtest.require("Xvfb", "openbox", "xdotool", "import", "parec")
    privatepulse.start(cleanup, [("one", "SinkOne"), ("two", "SinkTwo")])
    pactl("set-default-sink", "one")
    # The display takes the environment that points at the private server.
    d = windowtest.Display("speaker-display")
    cleanup.append(d)
    sip, rtp = phonetest.free_udp_port(), phonetest.free_udp_port()
    phone = windowtest.WindowedPhone("speaker-phone", d, sip_port=sip, config=CONFIG.format(
        login="", name="speaker", sip=sip, auto="off", expires=3600, autoanswer="false", rtp=rtp),
        extra_args=["--registrar", "127.0.0.1:9", "--audio", "sdl"])
    cleanup.append(phone)
    with open(phone.config_path, encoding="latin-1") as f:
        written = f.read()

    main_window = d.window("Zolu-Phone")
    settings = windowtest.open_settings(d, main_window)

    before = levels_during_preview(d, settings, "windowed_speaker_preview_before")
    print("preview before the choice: SinkOne %.0f, SinkTwo %.0f" % (before["one"], before["two"]))
    assert before["one"] > LOUD and before["two"] < SILENT, "the preview is not on the default sink: %s" % before

    windowtest.settings_page(d, settings, "Audio")
    d.click_in(settings, *OUTPUT_CHOICE)
    time.sleep(0.5)
    d.shot("windowed_speaker_list")
    d.click_in(settings, *SECOND_DEVICE)
    time.sleep(0.5)
    d.shot("windowed_speaker_chosen")

    # The engine takes the choice up within a second; a few more show what it made of it.
    time.sleep(3.0)
    strays = stray_windows(d, phone, (main_window, settings))
    if strays or phone.proc.poll() is not None:
        d.shot("windowed_speaker_box")
        what = "ended (rc=%s)" % phone.proc.poll()
        if strays and phone.proc.poll() is None:
            # What a person would do: Ok, centred at the foot of the box.
            box = strays[-1]
            size = dict(line.split("=", 1) for line in d.xdo("getwindowgeometry", "--shell", box).splitlines())
            d.click_in(box, int(size["WIDTH"]) // 2, int(size["HEIGHT"]) - 7 - 12)
            try:
                what = "showed a message box (windowed_speaker_box.png) and ended (rc=%s) at its Ok" % (
                    phone.proc.wait(timeout=5))
            except subprocess.TimeoutExpired:
                what = "showed a message box (windowed_speaker_box.png) and went on after its Ok"
        raise AssertionError("after the speaker choice the phone %s; last lines:\n  %s"
                             % (what, "\n  ".join(phone.collect()[-10:])))

    after = levels_during_preview(d, settings, "windowed_speaker_preview_after")
    print("preview after the choice: SinkOne %.0f, SinkTwo %.0f" % (after["one"], after["two"]))
    assert after["two"] > LOUD and after["one"] < SILENT, "the preview did not move to SinkTwo: %s" % after

    d.click_in(settings, *windowtest.SETTINGS_OK)
    deadline = time.time() + 5
    text = written
    while time.time() < deadline and text == written:
        time.sleep(0.2)
        with open(phone.config_path, encoding="latin-1") as f:
            text = f.read()
    assert text != written, "Ok did not write config.xml"
    snddev = re.search(r"<snddev [^>]*>", text)
    print("config.xml: %s" % (snddev.group(0) if snddev else None))
    assert snddev and 'playback="SinkTwo"' in snddev.group(0), "config.xml does not name SinkTwo:\n" + text
    time.sleep(1.0)
    assert phone.proc.poll() is None, "the phone ended after Ok (rc=%s)" % phone.proc.poll()
    assert not stray_windows(d, phone, (main_window,)), "a window of the phone is left after Ok"


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
