#!/usr/bin/env bash
# The tray app's resident memory while it waits in the tray: `quendle --demo` and the live app,
# each with an XEmbed tray (trayer) on an X server. VmRSS, split into the app's own anonymous
# memory and the file pages it maps (libraries, fonts: pages of the system's file cache), from
# /proc/PID/smaps_rollup. Four readings per app:
#   closed   - N seconds after start, before any click (goals: VmRSS at most 38 MB, anonymous at
#              most 8 MB)
#   open     - after a click on the tray icon opened the popover
#   released - after a second click closed it and the release time passed (goal: anonymous at
#              most 12 MB)
#   later    - a minute after that (Qt's idle worker threads have ended by then)
# The release time is shortened through QUENDLE_POPOVER_RELEASE_MS (default here 2000 ms) so the
# bench need not wait minutes.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash bench/app_resident.sh build/quendle [N seconds, default 10]
set -uo pipefail
source "$(dirname "$0")/../tests/x11_session.sh"
settle=${2:-10}
release_ms=${RELEASE_MS:-2000}
export QUENDLE_POPOVER_RELEASE_MS=$release_ms
# VmRSS in MB, with its anonymous memory and its file pages: "total (anonymous + file)".
rss() {
  local total
  total=$(awk '/^VmRSS:/ { print $2 }' "/proc/$1/status")
  awk -v total="$total" '/^Rss:/ { r = $2 } /^Anonymous:/ { a = $2 }
       END { printf "%.1f (%.1f + %.1f)", total / 1024, a / 1024, (r - a) / 1024 }' "/proc/$1/smaps_rollup"
}
# The goals of one app's readings: "closed" VmRSS and anonymous, "released" anonymous, in MB.
goals() {  # closed released
  awk -v c="$1" -v r="$2" 'BEGIN {
    split(c, cw, /[ ()+]+/); split(r, rw, /[ ()+]+/)
    printf "  goals: closed VmRSS %.1f <= 38 %s, closed anonymous %.1f <= 8 %s, released anonymous %.1f <= 12 %s\n",
      cw[1], cw[1] <= 38 ? "yes" : "NO", cw[2], cw[2] <= 8 ? "yes" : "NO", rw[2], rw[2] <= 12 ? "yes" : "NO" }'
}
widths() {
  for w in $(xdotool search --onlyvisible --class Quendle 2>/dev/null); do
    xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p'
  done | sort -n | tr '\n' ' '
}
popover_shown() { [[ " $(widths)" == *" 380 "* ]]; }
popover_hidden() { ! popover_shown; }
icon_shown() { [ -n "$(xdotool search --onlyvisible --class Quendle 2>/dev/null)" ]; }

start_tray || exit 1

measure() {  # label, app arguments...
  local label=$1
  shift
  rm -f "$XDG_RUNTIME_DIR/quendle-$(id -un)"
  "$quendle" "$@" >"$scratch/app.log" 2>&1 &
  local app=$!
  pids+=("$app")
  wait_for icon_shown || { echo "$label: no tray icon"; return; }
  sleep "$settle"
  local closed open released later
  closed=$(rss "$app")
  local icon
  icon=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  local cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
  xdotool mousemove $cx $cy click 1
  wait_for popover_shown || echo "$label: the click did not open the popover"
  sleep 2
  open=$(rss "$app")
  xdotool mousemove $cx $cy click 1
  wait_for popover_hidden || echo "$label: the second click did not close the popover"
  sleep $((release_ms / 1000 + 3))
  released=$(rss "$app")
  sleep 60
  later=$(rss "$app")
  printf '%s, MB resident (anonymous + file pages):\n  closed   %s\n  open     %s\n  released %s\n  later    %s\n' \
    "$label" "$closed" "$open" "$released" "$later"
  goals "$closed" "$released"
  kill "$app"
  wait "$app" 2>/dev/null
}

measure "quendle --demo" --demo
measure "quendle (live)"
