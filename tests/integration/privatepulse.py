"""A private PulseAudio server for one test: null sinks only, its socket in the
test's scratch folder, stopped by PID with the test's other processes."""
import os
import shutil
import subprocess
import time

import phonetest


def pactl(*args):
    return subprocess.run(["pactl"] + list(args), capture_output=True, text=True, timeout=10).stdout


def start(cleanup, sinks):
    """Starts the server with a null sink per (name, description) and points this
    process's environment (and so every phone it starts) at it. Skips the test
    where PulseAudio cannot be started. The runtime folder."""
    if not shutil.which("pulseaudio"):
        phonetest.skip("pulseaudio is not installed")
    runtime = phonetest.scratch_dir("pulse")
    os.makedirs(os.path.join(runtime, "pulse"))
    os.makedirs(os.path.join(runtime, "home"))
    os.environ.update({"XDG_RUNTIME_DIR": runtime, "HOME": os.path.join(runtime, "home"),
                       "PULSE_SERVER": "unix:" + os.path.join(runtime, "pulse", "native"),
                       "SDL_AUDIODRIVER": "pulseaudio"})
    # libpulse keeps a few allocations of its own; nothing of ours is suppressed.
    supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan_libpulse.supp")
    os.environ["LSAN_OPTIONS"] = "suppressions=" + supp
    args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--disable-shm=yes",
            "--use-pid-file=no", "--log-target=stderr",
            "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % os.path.join(runtime, "pulse", "native")]
    for name, description in sinks:
        args += ["-L", "module-null-sink sink_name=%s sink_properties=device.description=%s" % (name, description)]
    server = phonetest.Process(args, "pulseaudio")
    cleanup.append(server)
    for _ in range(50):
        if "Default Sink" in pactl("info"):
            return runtime
        if server.proc.poll() is not None:
            phonetest.skip("PulseAudio did not start: " + server.output()[-300:])
        time.sleep(0.1)
    phonetest.skip("PulseAudio does not answer")
