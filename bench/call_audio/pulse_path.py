"""A call through a private PulseAudio server, measured the same way for any pair of
phones: speech goes into each phone's microphone (a null sink whose monitor is the
phone's capture source) and each phone's speaker (another null sink) is recorded
from its monitor, all four streams in this one process through libpulse-simple.
Each stream's own latency report places every sample on this process's clock, so
the lag found by cross-correlation is the mouth-to-ear delay, device path
included. Sinks run at 8000 Hz mono."""
import array
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "integration"))

import audiocheck  # noqa: E402

RATE = 8000
SINKS = ("a_mic", "a_spk", "b_mic", "b_spk")


class _SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]


class _BufferAttr(ctypes.Structure):
    _fields_ = [("maxlength", ctypes.c_uint32), ("tlength", ctypes.c_uint32), ("prebuf", ctypes.c_uint32),
                ("minreq", ctypes.c_uint32), ("fragsize", ctypes.c_uint32)]


_lib = None


def _pulse():
    global _lib
    if _lib is None:
        _lib = ctypes.CDLL("libpulse-simple.so.0")
        _lib.pa_simple_new.restype = ctypes.c_void_p
        _lib.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                                       ctypes.POINTER(_SampleSpec), ctypes.c_void_p, ctypes.POINTER(_BufferAttr),
                                       ctypes.POINTER(ctypes.c_int)]
        for name in ("pa_simple_write", "pa_simple_read"):
            getattr(_lib, name).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                            ctypes.POINTER(ctypes.c_int)]
        _lib.pa_simple_get_latency.restype = ctypes.c_uint64
        _lib.pa_simple_get_latency.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        _lib.pa_simple_free.argtypes = [ctypes.c_void_p]
    return _lib


class Stream:
    """One libpulse-simple stream: 16-bit mono at 8000 Hz, 10 ms fragments."""

    def __init__(self, server, device, record):
        lib = _pulse()
        spec = _SampleSpec(3, RATE, 1)  # PA_SAMPLE_S16LE
        frag = RATE // 100 * 2
        attr = _BufferAttr(0xFFFFFFFF, frag * 2, 0xFFFFFFFF, 0xFFFFFFFF, frag)
        err = ctypes.c_int(0)
        self.handle = lib.pa_simple_new(server.encode(), b"zolu-bench-probe", 2 if record else 1, device.encode(),
                                        b"probe", ctypes.byref(spec), None, ctypes.byref(attr), ctypes.byref(err))
        if not self.handle:
            raise RuntimeError("pa_simple_new(%s): error %d" % (device, err.value))

    def latency(self):
        err = ctypes.c_int(0)
        return _pulse().pa_simple_get_latency(self.handle, ctypes.byref(err)) / 1e6

    def write(self, samples):
        data = samples.tobytes()
        err = ctypes.c_int(0)
        _pulse().pa_simple_write(self.handle, data, len(data), ctypes.byref(err))

    def read(self, count):
        buf = ctypes.create_string_buffer(count * 2)
        err = ctypes.c_int(0)
        if _pulse().pa_simple_read(self.handle, buf, count * 2, ctypes.byref(err)) < 0:
            raise RuntimeError("pa_simple_read: error %d" % err.value)
        return array.array("h", buf.raw)

    def close(self):
        if self.handle:
            _pulse().pa_simple_free(self.handle)
        self.handle = None


class Player(threading.Thread):
    """Plays samples into a sink in real time and notes, per write, when the
    newest written sample reaches the sink on the clock of time.monotonic()."""

    def __init__(self, server, sink, samples):
        super().__init__(daemon=True)
        self.stream = Stream(server, sink, record=False)
        self.samples = samples
        self.starts = []  # estimates of the moment sample 0 entered the sink
        self.running = True

    def run(self):
        step = RATE // 50
        for at in range(0, len(self.samples) - step, step):
            if not self.running:
                return
            self.stream.write(self.samples[at:at + step])
            end = at + step
            self.starts.append(time.monotonic() + self.stream.latency() - end / RATE)

    def start_time(self):
        return statistics.median(self.starts)


class Recorder(threading.Thread):
    """Records a monitor source and notes, per read, when its first sample was
    played into the sink."""

    def __init__(self, server, source, seconds):
        super().__init__(daemon=True)
        self.stream = Stream(server, source, record=True)
        self.seconds = seconds
        self.samples = array.array("h")
        self.starts = []

    def run(self):
        step = RATE // 100
        while len(self.samples) < self.seconds * RATE:
            chunk = self.stream.read(step)
            self.samples.extend(chunk)
            self.starts.append(time.monotonic() - self.stream.latency() - len(self.samples) / RATE)

    def start_time(self):
        return statistics.median(self.starts)


class PulseServer:
    """A private PulseAudio daemon with the four null sinks."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="zolu-bench-pulse.")
        os.makedirs(os.path.join(self.runtime, "home"), exist_ok=True)
        self.socket = os.path.join(self.runtime, "native")
        self.server = "unix:" + self.socket
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=os.path.join(self.runtime, "home"),
                        PULSE_SERVER=self.server)
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--disable-shm=yes",
                "--use-pid-file=no", "--log-target=stderr", "--system=no",
                "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket]
        for sink in SINKS:
            args += ["-L", "module-null-sink sink_name=%s rate=%d channels=1 format=s16le" % (sink, RATE)]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        for _ in range(50):
            if subprocess.call(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=self.env) == 0:
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("PulseAudio did not start")

    def client_env(self, side):
        """What a phone on side 'a' or 'b' needs: its speaker and microphone as defaults."""
        return {"XDG_RUNTIME_DIR": self.runtime, "HOME": os.path.join(self.runtime, "home"),
                "PULSE_SERVER": self.server, "PULSE_SINK": side + "_spk", "PULSE_SOURCE": side + "_mic.monitor",
                "SDL_AUDIODRIVER": "pulseaudio"}

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def mouth_to_ear(player, recorder, source):
    """(ms from speech entering one phone's microphone to it leaving the other's
    speaker, envelope correlation), or None when no speech arrived."""
    recorded = recorder.samples
    if audiocheck.rms(recorded) < 100:
        return None
    lag, env_corr, _ = audiocheck.find_delay(source[:8 * RATE], recorded)
    return (recorder.start_time() - player.start_time() + lag / RATE) * 1000.0, env_corr


def measure(server, seconds, speech_a, speech_b):
    """Plays both speeches, records both speakers for `seconds`; (A->B ms, B->A ms)."""
    recorders = {"b_spk": Recorder(server.server, "b_spk.monitor", seconds),
                 "a_spk": Recorder(server.server, "a_spk.monitor", seconds)}
    players = {"a_mic": Player(server.server, "a_mic", speech_a), "b_mic": Player(server.server, "b_mic", speech_b)}
    for t in list(recorders.values()) + list(players.values()):
        t.start()
    for r in recorders.values():
        r.join(seconds + 30)
    for p in players.values():
        p.running = False
        p.join(5)
    result = (mouth_to_ear(players["a_mic"], recorders["b_spk"], speech_a),
              mouth_to_ear(players["b_mic"], recorders["a_spk"], speech_b))
    for t in list(recorders.values()) + list(players.values()):
        t.stream.close()
    return result
