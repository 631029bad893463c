#!/usr/bin/env bash
# What heavy files cost the tray app, on an X server with an XEmbed tray (trayer). For each
# quendle given (this build, and an older one beside it to compare):
#   settings - a settings file of 99 MB: the longest answer on the app's socket, pinged every
#              100 ms from the moment it listens for 8 s (the start reads the settings), and its
#              peak resident memory (VmHWM) by then
#   icon     - a desktop app among the popover's rows whose theme icon is an SVG of 110,000 paths
#              (6.3 MB), then one of 18,000 paths (1 MB): the longest answer on the socket, pinged
#              every 100 ms from a second before the popover opens until 12 s later, and the peak
#              resident memory
# The busy app holds 1 GB so that it is among the popover's rows.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash bench/app_heavy_files.sh build/socket_ping build/quendle [older/quendle]
set -uo pipefail
pinger=$(realpath "$1")
shift
binaries=()
for b in "$@"; do binaries+=("$(realpath "$b")"); done
source "$(dirname "$0")/../tests/x11_session.sh" "${binaries[0]}"

hwm() { awk '/^VmHWM:/ { printf "%.0f MB", $2 / 1024 }' "/proc/$1/status"; }
longest() { sed -n 's/.*pings, the longest \([0-9.]*\) ms/\1 ms/p' "$1"; }
icon_shown() { [ -n "$(xdotool search --onlyvisible --class Quendle 2>/dev/null)" ]; }

icons=$XDG_DATA_HOME/icons/hicolor/64x64/apps
mkdir -p "$icons"
start_busy_app heavyapp "Heavy App" 1024
start_tray || exit 1

for quendle in "${binaries[@]}"; do
  echo "$quendle"

  # A settings file of 99 MB.
  awk 'BEGIN { print "[General]"; for (i = 0; i < 1456000; i++) printf "key%d=%060d\n", i, 0 }' \
    >"$XDG_CONFIG_HOME/Quendle/Quendle.conf"
  rm -f "$XDG_CONFIG_HOME/Quendle/Quendle.conf.oversized"
  size=$(($(stat -c %s "$XDG_CONFIG_HOME/Quendle/Quendle.conf") / 1000000))
  start_app
  "$pinger" "$socket" 8 100 100 >"$scratch/pings.log" 2>&1
  echo "  settings of $size MB: longest answer in the first 8 s $(longest "$scratch/pings.log"), peak $(hwm "$app")"
  stop_app
  printf '[General]\nshowDetails=true\n' >"$XDG_CONFIG_HOME/Quendle/Quendle.conf"

  for paths in 110000 18000; do
    write_paths_svg "$paths" "$icons/heavyapp.svg"
    start_app
    wait_for icon_shown || { echo "  no tray icon"; continue; }
    tray_icon=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
    "$pinger" "$socket" 12 100 100 >"$scratch/pings.log" 2>&1 &
    pinging=$!
    sleep 1
    click_icon "$tray_icon"
    wait "$pinging"
    echo "  icon of $paths paths ($(($(stat -c %s "$icons/heavyapp.svg") / 1000)) kB): longest answer" \
      "$(longest "$scratch/pings.log"), peak $(hwm "$app")"
    stop_app
  done
done
