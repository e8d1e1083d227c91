#!/bin/bash
# The toolkit gallery on a real X server (Xvfb): the window has its rounded shape, a click
# through xdotool fires the push button's delegate, and a screenshot is kept in the build
# folder for a look.
set -u

phone="${ZOLU_PHONE:-build/dev/zolu-phone}"
shot="${ZOLU_BUILD_DIR:-build/dev}/toolkit_gallery.png"
scratch="${ZOLU_SCRATCH:-/tmp/zolu_toolkit_gallery}"
. "$(dirname "$0")/lib/xvfb.sh"
require_tools Xvfb xwininfo xdotool import
[ -x "$phone" ] || { echo "skip: $phone not built"; exit 77; }
mkdir -p "$scratch"

start_xvfb 800x600x24 "$scratch/xvfb.log" || exit 1

DISPLAY="$display" ASAN_OPTIONS=detect_leaks=0 "$phone" --toolkit-demo >"$scratch/app.out" 2>"$scratch/app.err" &
app_pid=$!
stop_on_exit "$app_pid"
for _ in $(seq 150); do
  grep -q "gallery ready" "$scratch/app.out" && break
  sleep 0.1
done
grep -q "gallery ready" "$scratch/app.out" || { echo "gallery did not start"; cat "$scratch/app.err"; exit 1; }
sleep 0.5

fail=0
info=$(xwininfo -display "$display" -name "Zolu toolkit gallery" -shape)
echo "$info"
echo "$info" | grep -q "Window shape extents:  521x401+0+0" || { echo "FAIL: no window shape reported"; fail=1; }
echo "$info" | grep -q "Absolute upper-left X:  40" || { echo "FAIL: position"; fail=1; }

# The push button lies at (20, 40) in the window, 98 x 25; the window at (40, 40).
DISPLAY="$display" xdotool mousemove 109 92 click 1
for _ in $(seq 50); do
  grep -q "clicked push-button" "$scratch/app.out" && break
  sleep 0.1
done
grep -q "^clicked push-button$" "$scratch/app.out" || { echo "FAIL: the button's delegate did not fire"; fail=1; }
# A press that leaves the button before the release is no click.
DISPLAY="$display" xdotool mousemove 109 92 mousedown 1 mousemove 300 500 mouseup 1
sleep 0.3
[ "$(grep -c '^clicked push-button$' "$scratch/app.out")" = 1 ] || { echo "FAIL: a drag out counted as a click"; fail=1; }
DISPLAY="$display" xdotool mousemove 200 300
sleep 0.3

import -display "$display" -window root "$shot" || { echo "FAIL: screenshot"; fail=1; }
echo "screenshot: $shot"

# The message box button opens the modal box; its Ok button ends it with result 1.
DISPLAY="$display" xdotool mousemove 109 122 click 1
for _ in $(seq 100); do
  grep -q "^box open$" "$scratch/app.out" && break
  sleep 0.1
done
grep -q "^box open$" "$scratch/app.out" || { echo "FAIL: the message box did not open"; fail=1; }
sleep 0.3
box_shot="${shot%.png}_box.png"
import -display "$display" -window root "$box_shot" || { echo "FAIL: screenshot of the box"; fail=1; }
echo "screenshot: $box_shot"
# The box is 280 wide and centred on the 800 x 600 screen; Ok is centred in it.
box_h=$(( 16 + 114 ))
box_top=$(( (600 - box_h) / 2 ))
ok_x=$(( (800 - 280) / 2 + 280 - (280 - 100) / 2 - 49 ))
ok_y=$(( box_top + box_h - 7 - 12 ))
DISPLAY="$display" xdotool mousemove "$ok_x" "$ok_y" click 1
for _ in $(seq 50); do
  grep -q "box result" "$scratch/app.out" && break
  sleep 0.1
done
grep -q "^box result 1$" "$scratch/app.out" || { echo "FAIL: Ok did not end the box with 1"; fail=1; }

# The popup menu (window (20, 355), 98 x 26) opens at the window + (130, 300), 130 x 84.
wait_for() {
  for _ in $(seq 100); do
    [ "$(grep -c "$1" "$scratch/app.out")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
DISPLAY="$display" xdotool mousemove 109 408 click 1
wait_for "^menu open$" 1 || { echo "FAIL: menu button"; fail=1; }
sleep 0.3
menu_shot="${shot%.png}_menu.png"
import -display "$display" -window root "$menu_shot" || { echo "FAIL: screenshot of the menu"; fail=1; }
echo "screenshot: $menu_shot"
# An entry picked in the menu ends it.
DISPLAY="$display" xdotool mousemove 230 372
sleep 0.2
DISPLAY="$display" xdotool click 1
wait_for "^menu Menu entry two$" 1 || { echo "FAIL: menu entry not picked"; fail=1; }
# A click outside an open menu closes it and still reaches the button clicked. The pointer
# settles before each click, as a hand's would.
DISPLAY="$display" xdotool mousemove 109 408
sleep 0.2
DISPLAY="$display" xdotool click 1
wait_for "^menu open$" 2 || { echo "FAIL: menu button again"; fail=1; }
sleep 0.3
DISPLAY="$display" xdotool mousemove 109 92
sleep 0.2
DISPLAY="$display" xdotool click 1
wait_for "^clicked push-button$" 2 || { echo "FAIL: the click outside the menu did not reach the button"; fail=1; }
cat "$scratch/app.out"
exit $fail
