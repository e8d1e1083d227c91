#!/bin/bash
# A rounded skinned window under Xvfb: the X server must report a shape for it, and a
# screenshot must show the screen (not the window) in its cut corners.
set -u

demo="${ZOLU_BUILD_DIR:-build/dev}/tests/integration/gui_shape_demo"
shot="${ZOLU_BUILD_DIR:-build/dev}/gui_shape.png"
scratch="${ZOLU_SCRATCH:-/tmp/zolu_gui_shape}"
. "$(dirname "$0")/lib/xvfb.sh"
require_tools Xvfb xwininfo import convert
[ -x "$demo" ] || { echo "skip: $demo not built"; exit 77; }
mkdir -p "$scratch"

start_xvfb 640x400x24 "$scratch/xvfb.log" || exit 1

DISPLAY="$display" "$demo" 20 >"$scratch/demo.out" 2>"$scratch/demo.err" &
demo_pid=$!
stop_on_exit "$demo_pid"
for _ in $(seq 100); do
  grep -q ready "$scratch/demo.out" && break
  sleep 0.1
done
grep -q ready "$scratch/demo.out" || { echo "demo did not paint"; cat "$scratch/demo.err"; exit 1; }

info=$(xwininfo -display "$display" -name "Zolu shape test" -shape)
echo "$info"
fail=0
echo "$info" | grep -q "Window shape extents:  310x141+0+0" || { echo "FAIL: no window shape reported"; fail=1; }
echo "$info" | grep -q "Width: 310" || { echo "FAIL: width"; fail=1; }
echo "$info" | grep -q "Absolute upper-left X:  100" || { echo "FAIL: position"; fail=1; }

import -display "$display" -window root "$shot" || { echo "FAIL: screenshot"; exit 1; }
pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info:; }
corner=$(pixel 100 100)    # the window's top-left pixel: cut away by the 20 x 20 corner
edge=$(pixel 101 140)      # left edge, below the corner: the window's frame
display_px=$(pixel 200 150)  # inside the phone's display
echo "corner=$corner edge=$edge display=$display_px"
case "$corner" in srgb\(0,0,0\)|black) ;; *) echo "FAIL: corner is not the black screen"; fail=1 ;; esac
case "$edge" in srgb\(0,0,0\)|black) echo "FAIL: window edge missing"; fail=1 ;; esac
case "$display_px" in srgb\(0,0,0\)|black) echo "FAIL: window content missing"; fail=1 ;; esac
echo "screenshot: $shot"

# Input through the real backend: a click inside arrives in client coordinates, a click in a
# cut corner does not reach the window, keys arrive as virtual keys and 1257 characters.
if command -v xdotool >/dev/null; then
  xdotool_run() { DISPLAY="$display" xdotool "$@"; }
  xdotool_run mousemove 101 100 click 1   # corner: outside the shape
  xdotool_run mousemove 150 160 click 1   # client (50, 60)
  xdotool_run mousemove 250 170
  xdotool_run key a
  xdotool_run key Return
  for _ in $(seq 50); do
    grep -q "char 13" "$scratch/demo.out" && break
    sleep 0.1
  done
  cat "$scratch/demo.out"
  grep -q "^down 50 60$" "$scratch/demo.out" || { echo "FAIL: click not delivered"; fail=1; }
  [ "$(grep -c '^down' "$scratch/demo.out")" = 1 ] || { echo "FAIL: click in the cut corner reached the window"; fail=1; }
  grep -q "^key 0x41$" "$scratch/demo.out" || { echo "FAIL: key A"; fail=1; }
  grep -q "^char 97$" "$scratch/demo.out" || { echo "FAIL: character a"; fail=1; }
  grep -q "^key 0x0D$" "$scratch/demo.out" || { echo "FAIL: key Return"; fail=1; }
  grep -q "^char 13$" "$scratch/demo.out" || { echo "FAIL: character 13"; fail=1; }
fi
exit $fail
