#!/usr/bin/env bash
# A running desktop app whose theme icon is a valid but heavy SVG (run through `xvfb-run -a`): the
# app of heavyapp.desktop (Icon=heavyapp) uses much memory, so the popover shows it with its icon,
# and ~/.local/share/icons/hicolor/64x64/apps/heavyapp.svg holds 110,000 paths in 6.3 MB, which take
# tens of seconds and hundreds of megabytes to draw. From before the popover opens until well after,
# the app's socket is pinged every 100 ms, and every ping is answered within 100 ms (or LIMIT ms);
# the popover reads the icon (its access time shows it) and shows the app's symbol instead. With
# QUENDLE_SHOTS set, the screen with the popover is kept there as heavyapp.png.
#   tests/heavy_icon_x11.sh path/to/quendle path/to/socket_ping [LIMIT]
set -uo pipefail
source "$(dirname "$0")/x11_session.sh"
pinger=$(realpath "$2")
limit=${3:-100}

[ -f /usr/share/icons/hicolor/index.theme ] || { echo "SKIP: no hicolor icon theme installed"; exit 77; }

icons=$XDG_DATA_HOME/icons/hicolor/64x64/apps
mkdir -p "$icons"
write_paths_svg 110000 "$icons/heavyapp.svg"
size=$(stat -c %s "$icons/heavyapp.svg")
[ "$size" -gt 6000000 ] || fail "the icon holds only $size bytes"
# Dated a minute back, so that a read of it moves its access time past its modification time.
touch -d '1 minute ago' "$icons/heavyapp.svg"
# The busy app: its own program in its own folder (a copy of perl), holding 1 GB.
start_busy_app heavyapp "Heavy App" 1024

start_in_tray

# Pings for 12 s: a second before the click, the opening, the first measurement shown.
"$pinger" "$socket" 12 100 "$limit" >"$scratch/pings.log" 2>&1 &
pinging=$!
sleep 1
click_icon "$icon"
popover_shown() { xdotool search --onlyvisible --class Quendle 2>/dev/null | grep -vqx "$icon"; }
wait_for popover_shown || fail "a click on the icon opened no popover"
wait "$pinging"
pinged=$?
cat "$scratch/pings.log"
[ "$pinged" -eq 0 ] || fail "the app did not answer every ping on its socket within $limit ms"
[ -n "${QUENDLE_SHOTS:-}" ] && mkdir -p "$QUENDLE_SHOTS" && import -window root "$QUENDLE_SHOTS/heavyapp.png"
read_at=$(stat -c %X "$icons/heavyapp.svg")
written_at=$(stat -c %Y "$icons/heavyapp.svg")
[ "$read_at" -gt "$written_at" ] || fail "the popover never read the heavy app's icon: is the app among its rows?"
kill -0 "$app" 2>/dev/null || fail "the app ended: $(cat "$scratch/app.log")"

[ "$failures" -eq 0 ] && echo "heavy_icon_x11: all passed"
exit $((failures > 0))
