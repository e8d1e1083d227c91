"""Two console phones in a PCMU call on virtual devices that run at desktop
rates: the microphones at 44.1 kHz, the speakers at 48 kHz. Both directions
pass the speech check of the 8 kHz call (delay, envelope and waveform
correlation), so the conversions to and from the phone's 8 kHz keep speech
whole. The recordings are brought back to 8 kHz with sox for the check."""
import os
import shutil
import subprocess
import sys
import time

import audiocheck
import callpair
import phonetest
import test_call_audio

CAPTURE_RATE, PLAYBACK_RATE = 44100, 48000


def resample(src, dst, rate):
    subprocess.run(["sox", src, "-r", str(rate), dst], check=True, timeout=60)


def main(cleanup):
    if not shutil.which("sox"):
        phonetest.skip("sox is not installed")
    source, rate = audiocheck.read_wav(test_call_audio.FIXTURE)
    assert rate == 8000
    scratch = phonetest.scratch_dir("call-rates-sources")
    a_wav, b_wav = os.path.join(scratch, "a.wav"), os.path.join(scratch, "b.wav")
    reversed_8k = os.path.join(scratch, "reversed_8k.wav")
    audiocheck.write_wav(reversed_8k, source[::-1])
    resample(test_call_audio.FIXTURE, a_wav, CAPTURE_RATE)
    resample(reversed_8k, b_wav, CAPTURE_RATE)

    a, b, files = callpair.start_pair("call-rates", "PCMU", a_wav, b_wav, cleanup,
                                      extra_args=["--playback-rate", str(PLAYBACK_RATE)])
    time.sleep(len(source) / 8000.0 + 0.6)
    callpair.end_pair(a, b)

    narrow = {}
    for side, path in files.items():
        _, recorded_rate = audiocheck.read_wav(path)
        assert recorded_rate == PLAYBACK_RATE, (side, recorded_rate)
        narrow[side] = path[:-4] + "_8k.wav"
        resample(path, narrow[side], 8000)
        shutil.copy(path + ".times", narrow[side] + ".times")
    test_call_audio.check_direction("A to B", "PCMU", source, narrow["a"], narrow["b"])
    test_call_audio.check_direction("B to A", "PCMU", source[::-1], narrow["b"], narrow["a"])


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
