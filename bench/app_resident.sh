#!/usr/bin/env bash
# The tray app's resident memory (VmRSS) while it waits in the tray: `quendle --demo` and the live
# app, each with an XEmbed tray (trayer) on an X server. Three readings per app:
#   closed   - N seconds after start, before any click (goal: at most 35 MB)
#   open     - after a click on the tray icon opened the popover
#   released - after a second click closed it and the release time passed (goal: at most 35 MB)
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
# VmRSS in MB, with its anonymous and file-backed parts: "total (anon+file)".
rss() {
  awk '/^VmRSS:/ { t = $2 } /^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 }
       END { printf "%.1f (%.1f+%.1f)", t / 1024, a / 1024, f / 1024 }' "/proc/$1/status"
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
  printf '%s, MB resident (anonymous+file):\n  closed   %s\n  open     %s\n  released %s\n  later    %s\n' \
    "$label" "$closed" "$open" "$released" "$later"
  kill "$app"
  wait "$app" 2>/dev/null
}

measure "quendle --demo" --demo
measure "quendle (live)"
