"""The audio test call ("dial test") on the virtual sound device: the phone's own
capture, PCMU, RTP to itself, playout. The captured WAV must come back in the
recorded output, delayed by the path's latency (one chunk captured, one held
back by the speech detector, and a playout distance that follows the network:
on loopback a few tens of milliseconds, about 110 ms in all)."""
import os
import shutil
import subprocess
import sys
import time

import audiocheck
import phonetest

FIXTURE = os.path.join(phonetest.SOURCE, "tests", "fixtures", "media", "speech_8k.wav")

# Measured 110 ms (270 ms with the fixed 187.5 ms playout distance); the virtual
# device pumps every 5 ms, the bounds leave room for that and for a loaded
# machine's late chunk events, which the playout distance grows to cover.
DELAY_MIN_MS, DELAY_MAX_MS = 80, 200


def loop_call(name, capture_wav, source, cleanup):
    """Dials "test" with capture_wav as the microphone; returns (delay ms,
    envelope correlation, waveform correlation, level ratio) against source."""
    out = os.path.join(phonetest.scratch_dir(name + "-files"), "played.wav")
    phone = phonetest.Phone(name, audio="virtual", extra_args=["--capture-wav", capture_wav, "--playback-wav", out])
    cleanup.append(phone)
    phone.send("dial test")
    phone.expect(r"^call (\d+) added test")
    time.sleep(len(source) / 8000.0 + 1.5)
    phone.send("hangup")
    phone.expect(r"^call \d+ removed")
    assert phone.quit() == 0

    recorded, rate = audiocheck.read_wav(out)
    assert rate == 8000
    times = audiocheck.read_times(out)
    assert "output" in times and "capture" in times, times
    offset = (times["capture"] - times["output"]) * rate // 1000
    assert 0 <= offset < len(recorded), (offset, len(recorded))
    lag, env_corr, wave_corr = audiocheck.find_delay(source, recorded[offset:])
    delay_ms = lag * 1000.0 / rate
    start = audiocheck.loudest_second(source)
    got = audiocheck.rms(recorded[offset + lag + start:offset + lag + start + 8000])
    want = audiocheck.rms(source[start:start + 8000])
    print("%s: delay %.1f ms, envelope correlation %.3f, waveform correlation %.4f, level %.0f of %.0f" %
          (name, delay_ms, env_corr, wave_corr, got, want))
    return delay_ms, env_corr, wave_corr, got / want


def main(cleanup):
    source, rate = audiocheck.read_wav(FIXTURE)
    assert rate == 8000
    delay, env_corr, wave_corr, level = loop_call("audio-loop", FIXTURE, source, cleanup)
    assert DELAY_MIN_MS <= delay <= DELAY_MAX_MS, delay
    # PCMU keeps the waveform: the loudest second matches almost sample for sample.
    assert wave_corr > 0.98, wave_corr
    assert env_corr > 0.98, env_corr
    # The default output volume 160 plays at -3.1 dB (0.70); G.711 loses nothing audible.
    assert 0.6 < level < 0.8, level

    # A microphone that only runs at 44100 Hz: the capture is averaged down to
    # 8000 Hz on the way; speech and delay are the same.
    if not shutil.which("sox"):
        print("sox not installed: the 44100 Hz capture is not tried")
        return
    wav44 = os.path.join(phonetest.scratch_dir("audio-loop-44k-source"), "speech_44k.wav")
    subprocess.check_call(["sox", FIXTURE, "-r", "44100", wav44])
    delay, env_corr, wave_corr, level = loop_call("audio-loop-44k", wav44, source, cleanup)
    assert DELAY_MIN_MS <= delay <= DELAY_MAX_MS, delay
    assert env_corr > 0.97, env_corr
    assert wave_corr > 0.85, wave_corr
    assert 0.5 < level < 0.8, level


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
