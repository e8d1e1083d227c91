#!/bin/bash
# The SDL backend under Xvfb with openbox: a press on the title bar drags the window (the
# pointer read fresh from the X server), the window carries its icon and title, SIGTERM
# ends the message loop in order, and a scale of 2 shows the window twice as large with
# pointer positions halved.
set -u

demo="${ZOLU_BUILD_DIR:-build/dev}/tests/integration/gui_shape_demo"
shots="${ZOLU_BUILD_DIR:-build/dev}"
scratch="${ZOLU_SCRATCH:-/tmp/zolu_gui_sdl_window}"
. "$(dirname "$0")/lib/xvfb.sh"
require_tools Xvfb openbox xdotool xwininfo xprop import convert
[ -x "$demo" ] || { echo "skip: $demo not built"; exit 77; }
mkdir -p "$scratch"
fail=0

start_xvfb 1024x768x24 "$scratch/xvfb.log" || exit 1
DISPLAY="$display" openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
stop_on_exit $!
sleep 0.5

start_demo() {  # name seconds [scale]
  DISPLAY="$display" "$demo" "$2" ${3:-} >"$scratch/$1.out" 2>"$scratch/$1.err" &
  demo_pid=$!
  stop_on_exit "$demo_pid"
  for _ in $(seq 100); do
    grep -q ready "$scratch/$1.out" && return 0
    sleep 0.1
  done
  echo "FAIL: $1 did not paint"; cat "$scratch/$1.err"; exit 1
}
origin() {  # "X Y" of the window's top-left corner on the screen
  xwininfo -display "$display" -name "Zolu shape test" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}'
}
wait_gone() {  # pid seconds
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
xdo() { DISPLAY="$display" xdotool "$@"; }

start_demo drag 60
before=$(origin)
echo "before drag: $before"
read -r bx by <<<"$before"
# Press on the title bar, move in steps as a hand does, release.
xdo mousemove $((bx + 150)) $((by + 12)) mousedown 1
for i in 1 2 3 4 5 6 7 8 9 10; do xdo mousemove $((bx + 150 + i * 12)) $((by + 12 + i * 9)); sleep 0.05; done
xdo mouseup 1
sleep 0.5
after=$(origin)
echo "after drag: $after"
[ "$after" = "$((bx + 120)) $((by + 90))" ] || { echo "FAIL: the window did not follow the title bar drag"; fail=1; }
import -display "$display" -window root "$shots/gui_sdl_drag.png"

icon=$(xprop -display "$display" -name "Zolu shape test" _NET_WM_ICON | head -c 200)
echo "$icon" | grep -q "_NET_WM_ICON(CARDINAL) =" || { echo "FAIL: no window icon: $icon"; fail=1; }
xprop -display "$display" -name "Zolu shape test" WM_NAME | grep -q '"Zolu shape test"' || { echo "FAIL: title"; fail=1; }

# SIGTERM: the loop ends, the program tidies up and says so, exit code 0.
kill -TERM "$demo_pid"
if wait_gone "$demo_pid" 3; then
  wait "$demo_pid"; rc=$?
  [ "$rc" = 0 ] || { echo "FAIL: exit code $rc after SIGTERM"; fail=1; }
  grep -q "^ended$" "$scratch/drag.out" || { echo "FAIL: no orderly end after SIGTERM"; fail=1; }
else
  echo "FAIL: SIGTERM did not end the windowed program within 3 s"; fail=1
  kill -KILL "$demo_pid"
fi

# Scale 2: twice the size on the screen; a click lands on the halved client position.
start_demo scaled 60 2
info=$(xwininfo -display "$display" -name "Zolu shape test")
echo "$info" | grep -q "Width: 620" || { echo "FAIL: scaled width"; echo "$info"; fail=1; }
echo "$info" | grep -q "Height: 282" || { echo "FAIL: scaled height"; fail=1; }
read -r sx sy <<<"$(origin)"
xdo mousemove $((sx + 100)) $((sy + 120)) click 1
for _ in $(seq 30); do grep -q "^down" "$scratch/scaled.out" && break; sleep 0.1; done
grep -q "^down 50 60$" "$scratch/scaled.out" || { echo "FAIL: scaled click"; cat "$scratch/scaled.out"; fail=1; }
import -display "$display" -window root "$shots/gui_sdl_scaled.png"
pixel() { convert "$shots/gui_sdl_scaled.png" -format "%[pixel:p{$1,$2}]" info:; }
# The 20 x 20 corner cut is 40 x 40 on the screen now: inside it the root shows.
corner=$(pixel $((sx + 3)) $((sy + 3)))
inside=$(pixel $((sx + 200)) $((sy + 150)))
case "$corner" in srgb\(0,0,0\)|black) ;; *) echo "FAIL: scaled corner is not cut ($corner)"; fail=1 ;; esac
case "$inside" in srgb\(0,0,0\)|black) echo "FAIL: scaled window content missing"; fail=1 ;; esac
kill -TERM "$demo_pid"
wait_gone "$demo_pid" 3 || { echo "FAIL: scaled window did not end"; fail=1; }
echo "screenshots: $shots/gui_sdl_drag.png $shots/gui_sdl_scaled.png"
exit $fail
