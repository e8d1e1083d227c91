"""Two console phones in a call on the virtual sound device, once per payload
(PCMU, PCMA, GSM, RODAZ-OVO) and playout mode (fixed, adaptive): A's captured
speech arrives in B's recorded output and B's in A's, with the path's delay and
a similarity bound per codec; a key pressed on A ("dtmf 5") sounds in B's output
at 768 Hz and 1333 Hz. Each call's `playout` line names its mode.

Arguments (optional): payloads and modes to run, e.g. "PCMU fixed"."""
import os
import sys
import time

import audiocheck
import callpair
import phonetest

FIXTURE = os.path.join(phonetest.SOURCE, "tests", "fixtures", "media", "speech_8k.wav")

# Measured (delay ms, envelope correlation in 20 ms blocks, waveform
# correlation over the loudest second) with the fixed playout: PCMU 265-270,
# 1.000, 1.000; PCMA 266-271, 1.000, 1.000; GSM 265-272, 0.996, 0.95; RODAZ-OVO
# 270-276, 0.99, 0.83. The delay is one chunk captured, one held back by the
# speech detector and the 187.5 ms playout distance; the bounds leave room for
# the 5 ms steps of the virtual device and a loaded machine.
# Adaptive playout keeps the distance the network needs: on loopback 101-115 ms
# in all. On a loaded machine a phone's own threads run late now and then, the
# distance grows for it and the speech after it comes later: the envelope of
# the whole recording then matches less well (0.92-0.98 seen with every core
# busy), though every word is there.
DELAY_MS = {"fixed": (240, 330), "adaptive": (80, 200)}
WAVE_MIN = {"PCMU": 0.98, "PCMA": 0.98, "GSM": 0.85, "RODAZ-OVO": 0.70}
ENVELOPE_MIN = {"fixed": {"PCMU": 0.98, "PCMA": 0.98, "GSM": 0.95, "RODAZ-OVO": 0.93},
                "adaptive": {"PCMU": 0.90, "PCMA": 0.90, "GSM": 0.88, "RODAZ-OVO": 0.85}}


def check_direction(label, payload, source, sender_file, receiver_file, playout="adaptive"):
    """The speech check of one direction; returns (delay ms, recording, where the speech starts in it)."""
    delay, env_corr, wave_corr, recorded, start = callpair.measure(source, sender_file, receiver_file)
    print("%s %s %s: delay %.1f ms, envelope correlation %.3f, waveform correlation %.3f" %
          (payload, playout, label, delay, env_corr, wave_corr))
    low, high = DELAY_MS[playout]
    assert low <= delay <= high, (payload, playout, label, delay)
    assert env_corr >= ENVELOPE_MIN[playout][payload], (payload, playout, label, env_corr)
    assert wave_corr >= WAVE_MIN[payload], (payload, playout, label, wave_corr)
    return delay, recorded, start


def one_call(payload, playout, source, reversed_wav, cleanup):
    """One call; returns the delays A to B and B to A."""
    a, b, files = callpair.start_pair("call-%s-%s" % (payload.lower(), playout), payload, FIXTURE, reversed_wav,
                                      cleanup, playout=playout)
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
    for phone in (a, b):
        figures = phonetest.playout_figures(phone)
        print("%s %s %s playout: %s" % (payload, playout, phone.name, figures))
        assert figures["mode"] == playout, (phone.name, figures)
        assert figures["packets"] > 0, (phone.name, figures)
        if playout == "fixed":
            assert figures["target"] == 187.5, (phone.name, figures)
        else:
            assert 0 < figures["target"] < 187.5, (phone.name, figures)
    callpair.end_pair(a, b)
    sniffer.stop()

    if sniffer.available:
        expected = callpair.PAYLOADS[payload]
        for port, seen in sniffer.seen.items():
            voice = {pt: n for pt, n in seen.items() if pt not in (13, 101)}
            assert list(voice) == [expected], (payload, port, seen)
        # One key, eight event packets; a frame the sniffer's socket had no room
        # for on a loaded machine is counted by the kernel.
        events = sniffer.seen[b.rtp_port].get(101, 0)
        if sniffer.dropped:
            print("the sniffer missed %d frames on loopback" % sniffer.dropped)
            assert events <= 8 <= events + sniffer.dropped, (sniffer.seen, sniffer.dropped)
        else:
            assert events == 8, sniffer.seen
    else:
        print("no raw socket here: payloads on the wire not checked")

    a_to_b, recorded, start = check_direction("A to B", payload, source, files["a"], files["b"], playout)
    b_to_a = check_direction("B to A", payload, source[::-1], files["b"], files["a"], playout)[0]

    # The key tone comes after the speech in B's output.
    at, powers = audiocheck.strongest_pair(recorded, start + len(source))
    others = max(v for f, v in powers.items() if f not in (768, 1333))
    print("%s dtmf 5 at %.2f s: 768 Hz %.0f, 1333 Hz %.0f, strongest other %.0f" %
          (payload, (at - start) / 8000.0, powers[768], powers[1333], others))
    assert powers[768] > 20 * others and powers[1333] > 20 * others, powers
    return a_to_b, b_to_a


def main(cleanup):
    source, rate = audiocheck.read_wav(FIXTURE)
    assert rate == 8000
    # B speaks the same words backwards, so the two directions cannot be confused.
    reversed_wav = os.path.join(phonetest.scratch_dir("call-audio-files"), "reversed.wav")
    audiocheck.write_wav(reversed_wav, source[::-1])
    payloads = [a for a in sys.argv[1:] if a in callpair.PAYLOADS] or list(callpair.PAYLOADS)
    modes = [a for a in sys.argv[1:] if a in phonetest.PLAYOUT_MODES] or list(phonetest.PLAYOUT_MODES)
    for i, payload in enumerate(payloads):
        # The modes take turns going first, so a machine getting busier does not favour one.
        order = modes if i % 2 == 0 else modes[::-1]
        delays = {playout: one_call(payload, playout, source, reversed_wav, cleanup) for playout in order}
        print("%s delay fixed %s ms, adaptive %s ms" %
              (payload, "/".join("%.1f" % d for d in delays.get("fixed", ())),
               "/".join("%.1f" % d for d in delays.get("adaptive", ()))))
        if len(delays) == 2:
            assert max(delays["adaptive"]) < min(delays["fixed"]), (payload, delays)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
