#!/usr/bin/env bash
# A running desktop app whose theme icon is a named pipe (run through `xvfb-run -a`): the app of
# the desktop entry busyapp.desktop (Icon=busyapp, a theme name) uses much memory, so the popover
# shows it with its icon, and ~/.local/share/icons/hicolor/scalable/apps/busyapp.svg is a FIFO
# that no one writes. After the popover opened, Quendle still answers on its socket within 1 s.
# With QUENDLE_SHOTS set, the screen with the popover is kept there as busyapp.png.
#   tests/icons_x11.sh path/to/quendle
set -uo pipefail
source "$(dirname "$0")/x11_session.sh"

[ -f /usr/share/icons/hicolor/index.theme ] || { echo "SKIP: no hicolor icon theme installed"; exit 77; }

# The busy app: its own program in its own folder (a copy of perl), holding 1.5 GB.
mkdir -p "$XDG_DATA_HOME/icons/hicolor/scalable/apps"
mkfifo "$XDG_DATA_HOME/icons/hicolor/scalable/apps/busyapp.svg"
start_busy_app busyapp "Busy App" 1536

start_tray || fail "no system tray"
open_from_tray
sleep 3  # the first measurement is shown, the busy app among the details
[ -n "${QUENDLE_SHOTS:-}" ] && mkdir -p "$QUENDLE_SHOTS" && import -window root "$QUENDLE_SHOTS/busyapp.png"

# A second start hands over to the app, which takes it on its main thread and closes the
# connection: it ends at once while the app answers.
begin=$(date +%s%N)
timeout 10 "$quendle" >"$scratch/second.log" 2>&1
status=$?
took=$((($(date +%s%N) - begin) / 1000000))
echo "the second start ended with $status after $took ms"
[ "$status" -eq 0 ] || fail "the second start ended with $status: the app did not answer on its socket"
[ "$took" -le 1000 ] || fail "the app took $took ms to answer on its socket"
kill -0 "$app" 2>/dev/null || fail "the app ended: $(cat "$scratch/app.log")"

[ "$failures" -eq 0 ] && echo "icons_x11: all passed"
exit $((failures > 0))
