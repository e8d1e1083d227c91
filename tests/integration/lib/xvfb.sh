# Sourced by the window tests: start_xvfb SCREEN LOG starts a private Xvfb and sets
# $display and $xvfb_pid. Xvfb picks its own free display number (-displayfd), so
# tests running side by side never take the same one.
start_xvfb() {
  local screen="$1" log="$2" numfile
  numfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -br -nolisten tcp 3>"$numfile" >"$log" 2>&1 &
  xvfb_pid=$!
  display=""
  for _ in $(seq 100); do
    if [ -s "$numfile" ]; then display=":$(tr -dc 0-9 <"$numfile")"; break; fi
    sleep 0.1
  done
  rm -f "$numfile"
  [ -n "$display" ] && xwininfo -root -display "$display" >/dev/null 2>&1 && return 0
  echo "Xvfb did not start"
  cat "$log"
  return 1
}
