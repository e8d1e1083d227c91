"""The audio test call ("dial test") on the virtual sound device: the phone's own
capture, PCMU, RTP to itself, playout. The captured WAV must come back in the
recorded output, delayed by the path's fixed latency (one chunk captured, one
held back by the speech detector, the 187.5 ms playout distance: about 270 ms)."""
import os
import sys
import time

import audiocheck
import phonetest

FIXTURE = os.path.join(phonetest.SOURCE, "tests", "fixtures", "media", "speech_8k.wav")

# Measured 270-271 ms; the virtual device pumps every 5 ms, the bounds leave room
# for that and for a loaded machine's late chunk events.
DELAY_MIN_MS, DELAY_MAX_MS = 250, 320


def main(cleanup):
    source, rate = audiocheck.read_wav(FIXTURE)
    assert rate == 8000
    out = os.path.join(phonetest.scratch_dir("audio-loop-files"), "played.wav")
    phone = phonetest.Phone("audio-loop", audio="virtual", extra_args=["--capture-wav", FIXTURE, "--playback-wav", out])
    cleanup.append(phone)
    phone.send("dial test")
    phone.expect(r"^call (\d+) added test")
    time.sleep(len(source) / rate + 1.5)
    phone.send("hangup")
    phone.expect(r"^call \d+ removed")
    assert phone.quit() == 0

    recorded, rate = audiocheck.read_wav(out)
    times = audiocheck.read_times(out)
    assert "output" in times and "capture" in times, times
    offset = (times["capture"] - times["output"]) * rate // 1000
    assert 0 <= offset < len(recorded), (offset, len(recorded))
    lag, env_corr, wave_corr = audiocheck.find_delay(source, recorded[offset:])
    delay_ms = lag * 1000.0 / rate
    print("loop delay %.1f ms, envelope correlation %.3f, waveform correlation %.4f" % (delay_ms, env_corr, wave_corr))
    assert DELAY_MIN_MS <= delay_ms <= DELAY_MAX_MS, delay_ms
    # PCMU keeps the waveform: the loudest second matches almost sample for sample.
    assert wave_corr > 0.98, wave_corr
    assert env_corr > 0.98, env_corr
    # And the level: G.711 loses nothing audible at the default output volume (160).
    start = audiocheck.loudest_second(source)
    got = audiocheck.rms(recorded[offset + lag + start:offset + lag + start + 8000])
    want = audiocheck.rms(source[start:start + 8000])
    print("level %.0f of %.0f" % (got, want))
    assert 0.5 * want < got < 1.1 * want, (got, want)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
