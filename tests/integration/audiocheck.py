"""Measuring what came out of a virtual speaker against what went into a virtual
microphone: delay by cross-correlation, similarity of the envelopes, tones.

Pure Python (no numpy): envelopes at 200 Hz find the coarse lag, a sample-level
correlation in a small window around it the exact one."""
import array
import math
import os
import wave

RATE = 8000


def read_wav(path):
    """Samples (array of int16) and rate of a 16-bit mono WAV file."""
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2, path
        frames = w.readframes(w.getnframes())
        channels = w.getnchannels()
        rate = w.getframerate()
    samples = array.array("h")
    samples.frombytes(frames[: len(frames) // 2 * 2])
    if channels > 1:
        samples = array.array("h", samples[::channels])
    return samples, rate


def write_wav(path, samples, rate=RATE):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(array.array("h", samples).tobytes())


def read_times(wav_path):
    """The ticks the virtual device noted beside a recording: {'output': ms, 'capture': ms}."""
    times = {}
    path = wav_path + ".times"
    if not os.path.exists(path):
        return times
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0] not in times:
                times[parts[0]] = int(parts[1])
    return times


def envelope(samples, step):
    """Mean absolute value over blocks of `step` samples."""
    out = []
    for i in range(0, len(samples) - step + 1, step):
        block = samples[i:i + step]
        out.append(sum(abs(v) for v in block) / step)
    return out


def _corr(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    da = math.sqrt(sum((x - ma) ** 2 for x in a))
    db = math.sqrt(sum((y - mb) ** 2 for y in b))
    return num / (da * db) if da > 0 and db > 0 else 0.0


def coarse_lag(source, recorded, max_lag_s, step=40):
    """Lag in samples (multiple of step) where the recorded envelope best matches
    the source's, searched from 0 to max_lag_s, and the envelope correlation there."""
    es, er = envelope(source, step), envelope(recorded, step)
    best = (-2.0, 0)
    for lag in range(0, min(int(max_lag_s * RATE / step), len(er) - 10)):
        c = _corr(es, er[lag:])
        if c > best[0]:
            best = (c, lag)
    return best[1] * step, best[0]


def fine_lag(source, recorded, around, span=80, start=0, length=8000):
    """Sample-exact lag near `around` by normalised cross-correlation of a segment."""
    seg = source[start:start + length]
    best = (-2.0, around)
    for lag in range(max(0, around - span), around + span + 1):
        c = _corr(seg, recorded[start + lag:start + lag + length])
        if c > best[0]:
            best = (c, lag)
    return best[1], best[0]


def loudest_second(samples):
    """Start of the 1-second stretch with the most energy (for the fine search)."""
    env = envelope(samples, 800)
    best = max(range(max(1, len(env) - 9)), key=lambda i: sum(env[i:i + 10]))
    return best * 800


def find_delay(source, recorded, max_lag_s=3.0):
    """(lag in samples, envelope correlation, waveform correlation). The envelopes
    are compared in 20 ms blocks at the exact lag: a codec that keeps the
    loudness contour but not the waveform still scores high there."""
    lag, _ = coarse_lag(source, recorded, max_lag_s)
    start = loudest_second(source)
    lag, wave_corr = fine_lag(source, recorded, lag, start=start)
    env_corr = _corr(envelope(source, 160), envelope(recorded[lag:], 160))
    return lag, env_corr, wave_corr


def goertzel(samples, freq, rate=RATE):
    """Power of one frequency in the samples, normalised by length."""
    k = 2 * math.cos(2 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / max(1, len(samples)) ** 2


def rms(samples):
    return math.sqrt(sum(v * v for v in samples) / len(samples)) if len(samples) else 0.0


DTMF_LOW = (692, 768, 851, 937)
DTMF_HIGH = (1206, 1333, 1474)


def strongest_pair(samples, start, window=320):
    """The 40 ms window from `start` on with the most DTMF-band energy: (offset,
    {frequency: power}) over the seven frequencies of the phone's key tones."""
    best = (-1.0, start, {})
    for i in range(start, len(samples) - window, window // 2):
        seg = samples[i:i + window]
        powers = {f: goertzel(seg, f) for f in DTMF_LOW + DTMF_HIGH}
        total = sum(powers.values())
        if total > best[0]:
            best = (total, i, powers)
    return best[1], best[2]
