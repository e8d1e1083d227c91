# Sourced by the window tests.
#   require_tools TOOL...   exits 77 (skipped) naming the first tool that is missing
#   stop_on_exit PID        the process is killed when the script ends (Xvfb is too)
#   start_xvfb SCREEN LOG   starts a private Xvfb and sets $display and $xvfb_pid. Xvfb
#                           picks its own free display number (-displayfd), so tests
#                           running side by side never take the same one.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skip: $tool not installed"; exit 77; }
  done
}

started_pids=()
stop_on_exit() { started_pids+=("$1"); }
stop_started() {
  local pid
  for pid in "${started_pids[@]}" ${xvfb_pid:-}; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap stop_started EXIT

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
