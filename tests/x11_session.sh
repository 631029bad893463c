# Sourced by the scripts that run Quendle on an X server (through `xvfb-run -a`): the scratch home
# of scratch_home.sh, the xcb platform, and small helpers. Expects `set -uo pipefail` and the path
# of quendle in $1.
quendle=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/scratch_home.sh"
export QT_QPA_PLATFORM=xcb

# Waits (up to 30 s) for a condition given as a command (run afresh each time).
wait_for() { for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done; return 1; }

# Starts an XEmbed system tray (trayer) in a 24 pixels high panel at the top right, or with other
# trayer options given as arguments, and waits for its panel window; its pid is in $tray (and in
# pids). On a busy machine trayer can give up at start: it is started again, up to three times.
# When it never comes up, says so with trayer's own output and returns 1.
start_tray() {
  local log=$scratch/trayer.log
  : >"$log"
  for _ in 1 2 3; do
    trayer --edge top --align right --widthtype request --height 24 "$@" >>"$log" 2>&1 &
    tray=$!
    pids+=("$tray")
    for _ in $(seq 100); do
      xdotool search --name "^panel$" >/dev/null 2>&1 && return 0
      kill -0 "$tray" 2>/dev/null || break
      sleep 0.1
    done
    kill "$tray" 2>/dev/null
    wait "$tray" 2>/dev/null
  done
  echo "trayer did not start; its output:"
  cat "$log"
  return 1
}

# Ends the tray of start_tray and waits until its panel is gone.
stop_tray() {
  kill "$tray" 2>/dev/null
  wait "$tray" 2>/dev/null
  panel_gone() { ! xdotool search --name "^panel$" >/dev/null 2>&1; }
  wait_for panel_gone
}

# Starts openbox and waits until it manages the screen.
start_openbox() {
  openbox >/dev/null 2>&1 &
  pids+=($!)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for wm_running
}
