"""Two console phones in a call on the virtual sound device, once per payload
(PCMU, PCMA, GSM, RODAZ-OVO): A's captured speech arrives in B's recorded
output and B's in A's, with the path's delay and a similarity bound per codec;
a key pressed on A ("dtmf 5") sounds in B's output at 768 Hz and 1333 Hz."""
import os
import sys
import time

import audiocheck
import callpair
import phonetest

FIXTURE = os.path.join(phonetest.SOURCE, "tests", "fixtures", "media", "speech_8k.wav")

# Measured (delay ms, envelope correlation in 20 ms blocks, waveform
# correlation over the loudest second): PCMU 265-270, 1.000, 1.000; PCMA 266-271,
# 1.000, 1.000; GSM 265-272, 0.996, 0.95; RODAZ-OVO 270-276, 0.99, 0.83 with
# the fixed 187.5 ms playout distance; PCMU 105 ms with the distance following
# the network. The delay is one chunk captured, one held back by the speech
# detector and the playout distance; the bounds leave room for the 5 ms steps
# of the virtual device and a loaded machine.
DELAY_MIN_MS, DELAY_MAX_MS = 80, 200
WAVE_MIN = {"PCMU": 0.98, "PCMA": 0.98, "GSM": 0.85, "RODAZ-OVO": 0.70}
ENVELOPE_MIN = {"PCMU": 0.98, "PCMA": 0.98, "GSM": 0.95, "RODAZ-OVO": 0.93}


def check_direction(label, payload, source, sender_file, receiver_file):
    delay, env_corr, wave_corr, recorded, start = callpair.measure(source, sender_file, receiver_file)
    print("%s %s: delay %.1f ms, envelope correlation %.3f, waveform correlation %.3f" %
          (payload, label, delay, env_corr, wave_corr))
    assert DELAY_MIN_MS <= delay <= DELAY_MAX_MS, (payload, label, delay)
    assert env_corr >= ENVELOPE_MIN[payload], (payload, label, env_corr)
    assert wave_corr >= WAVE_MIN[payload], (payload, label, wave_corr)
    return recorded, start


def one_call(payload, source, reversed_wav, cleanup):
    a, b, files = callpair.start_pair("call-" + payload.lower(), payload, FIXTURE, reversed_wav, cleanup)
    sniffer = callpair.RtpSniffer([a.rtp_port, b.rtp_port])
    cleanup.append(sniffer)
    time.sleep(len(source) / 8000.0 + 0.6)
    a.send("dtmf 5")
    # The eight event packets take 320 ms; on a loaded machine the capture
    # thread may run late, so wait for them where they can be seen.
    deadline = time.time() + (6.0 if sniffer.available else 1.5)
    while time.time() < deadline and (not sniffer.available or sniffer.seen[b.rtp_port].get(101, 0) < 8):
        time.sleep(0.1)
    time.sleep(0.8)  # the tone plays out at B
    callpair.end_pair(a, b)
    sniffer.stop()

    if sniffer.available:
        expected = callpair.PAYLOADS[payload]
        for port, seen in sniffer.seen.items():
            voice = {pt: n for pt, n in seen.items() if pt not in (13, 101)}
            assert list(voice) == [expected], (payload, port, seen)
        assert sniffer.seen[b.rtp_port].get(101) == 8, sniffer.seen  # one key, eight event packets
    else:
        print("no raw socket here: payloads on the wire not checked")

    recorded, start = check_direction("A to B", payload, source, files["a"], files["b"])
    check_direction("B to A", payload, source[::-1], files["b"], files["a"])

    # The key tone comes after the speech in B's output.
    at, powers = audiocheck.strongest_pair(recorded, start + len(source))
    others = max(v for f, v in powers.items() if f not in (768, 1333))
    print("%s dtmf 5 at %.2f s: 768 Hz %.0f, 1333 Hz %.0f, strongest other %.0f" %
          (payload, (at - start) / 8000.0, powers[768], powers[1333], others))
    assert powers[768] > 20 * others and powers[1333] > 20 * others, powers


def main(cleanup):
    source, rate = audiocheck.read_wav(FIXTURE)
    assert rate == 8000
    # B speaks the same words backwards, so the two directions cannot be confused.
    reversed_wav = os.path.join(phonetest.scratch_dir("call-audio-files"), "reversed.wav")
    audiocheck.write_wav(reversed_wav, source[::-1])
    payloads = sys.argv[1:] or list(callpair.PAYLOADS)
    for payload in payloads:
        one_call(payload, source, reversed_wav, cleanup)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
