#!/bin/bash
# The SDL2 sound backend against a real sound server: a private PulseAudio with
# a null sink; a tone played into the sink must come back from its monitor
# through our capture. Skips (77) only where PulseAudio cannot be started.
set -u
build=${ZOLU_BUILD_DIR:-}
if [ -z "$build" ] || [ ! -x "$build/tests/test_platform_audio" ]; then
  echo "test_platform_audio not built (ZOLU_BUILD_DIR=$build)"
  exit 1
fi
if ! command -v pulseaudio >/dev/null; then
  echo "skip: pulseaudio is not installed"
  exit 77
fi

runtime=$(mktemp -d /tmp/zolu-pulse.XXXXXX)
mkdir -p "$runtime/pulse" "$runtime/home"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime HOME=$runtime/home
export PULSE_SERVER=unix:$runtime/pulse/native
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --disable-shm=yes \
  --use-pid-file=no --log-target=stderr \
  -L "module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=zolu_null sink_properties=device.description=ZoluNull" \
  >"$runtime/pulse.log" 2>&1 &
pid=$!

for _ in $(seq 1 50); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "skip: PulseAudio did not start:"
    tail -5 "$runtime/pulse.log"
    exit 77
  fi
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "skip: PulseAudio does not answer"
  tail -5 "$runtime/pulse.log"
  exit 77
fi

# libpulse leaks a few bytes of its own; nothing of ours is suppressed.
export LSAN_OPTIONS=suppressions=$(dirname "$0")/lsan_libpulse.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
# SDL leaves monitor sources out of the capture list unless asked.
SDL_AUDIODRIVER=pulseaudio SDL_AUDIO_INCLUDE_MONITORS=1 ZOLU_TEST_SINK=ZoluNull ZOLU_TEST_MONITOR="Monitor of ZoluNull" \
  "$build/tests/test_platform_audio" --gtest_filter='SdlLoopback.*' 2>&1 | tee "$runtime/test.log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
if ! grep -q '^\[  PASSED  \] 1 test' "$runtime/test.log" || grep -q '\[  SKIPPED \]' "$runtime/test.log"; then
  echo "the loopback test did not run"
  exit 1
fi
exit 0
