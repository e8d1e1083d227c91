"""baresip as a peer on loopback, driven through its stdin command menu."""
import os
import shutil
import subprocess
import time

import phonetest

CONFIG = """
poll_method		epoll
sip_listen		127.0.0.1:{port}
net_interface		127.0.0.1
sip_transports		udp
call_local_timeout	120
audio_source		{source}
rtp_ports		{rtp}-{rtp_end}
module_path		/usr/lib/baresip/modules
module			stdio.so
module			g711.so
module			gsm.so
module			aufile.so
module			ausine.so
module_app		account.so
module_app		menu.so
"""


class Baresip(phonetest.LineProcess):
    def __init__(self, name, source=None, extra_accounts=";regint=0", extra_config=""):
        if not shutil.which("baresip"):
            phonetest.skip("baresip is not installed")
        self.name = name
        if source is None:
            # An 8 kHz file: baresip 1.0's tone source only runs at 48 kHz.
            source = "aufile," + os.path.join(phonetest.SOURCE, "tests", "fixtures", "media", "speech_8k.wav")
        self.port = phonetest.free_udp_port()
        rtp = phonetest.free_udp_port()
        self.rtp_ports = range(rtp, rtp + 11)
        self.dir = phonetest.scratch_dir(name)
        playback = os.path.join(self.dir, "playback.wav")
        with open(os.path.join(self.dir, "config"), "w") as f:
            f.write(CONFIG.format(port=self.port, playback=playback, source=source, rtp=rtp, rtp_end=rtp + 10))
            f.write(extra_config)
        with open(os.path.join(self.dir, "accounts"), "w") as f:
            mode = "" if "answermode" in extra_accounts else ";answermode=manual"
            f.write("<sip:%s@127.0.0.1:%d>%s%s\n" % (name, self.port, extra_accounts, mode))
        self.start_reading(subprocess.Popen(["baresip", "-f", self.dir], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.STDOUT, text=True, bufsize=1, start_new_session=True))
        self.expect(r"baresip is ready|ua: .*ready|Local network address", timeout=10)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("/quit")
                self.proc.wait(timeout=5)
            except Exception:  # noqa: BLE001 - fall back to a signal
                os.killpg(self.proc.pid, 15)
                self.proc.wait()

    kill = stop
