#!/usr/bin/env bash
# The popover on a screen lower than it would grow (run through `xvfb-run -a` with a small screen,
# and with QT_SCALE_FACTOR for a large scale): opened from a tray icon at the top, with no window
# manager and under openbox (which reserves the tray's panel), the window lies below the panel and
# wholly on the screen, its content scrolls inside it and the footer stays; without a tray, under
# openbox, the popover is an ordinary window whose whole frame, title bar included, is on screen.
# With QUENDLE_SHOTS set, the screens seen are kept there as PNG files.
#   tests/screens_x11.sh path/to/quendle
set -uo pipefail
source "$(dirname "$0")/x11_session.sh"
screen_height=$(xwininfo -root | sed -n 's/^ *Height: //p')
keep=${QUENDLE_SHOTS:-}
[ -n "$keep" ] && mkdir -p "$keep"
keep_screen() { [ -n "$keep" ] && import -window root "$keep/$1.png"; }

one_big_window() { [ "$(big_windows | wc -l)" -eq 1 ]; }
# Sets X, Y, WIDTH and HEIGHT of window $1 once they have held still for half a second.
settled_geometry() {
  local before="" now
  for _ in $(seq 40); do
    now=$(window_geometry "$1")
    [ -n "$now" ] && [ "$now" == "$before" ] && break
    before=$now
    sleep 0.5
  done
  eval "$now"
}

# The popover opened from the tray icon lies between the panel's bottom ($1) and the screen's
# bottom; wheel turns over it scroll its content while its footer stays.
check_popover() {  # panel-bottom label
  local panel_bottom=$1 label=$2
  local icon
  icon=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
  [ -n "$icon" ] || { fail "$label: no tray icon"; return; }
  click_icon "$icon"
  wait_for one_big_window || { fail "$label: a click on the icon opened no popover"; return; }
  local popover
  popover=$(big_windows | cut -d' ' -f1)
  sleep 1  # the first measurement
  settled_geometry "$popover"
  keep_screen "$label"
  echo "$label: popover ${WIDTH}x${HEIGHT}+${X}+${Y} on a screen $screen_height high, panel bottom $panel_bottom"
  [ "$Y" -ge "$panel_bottom" ] || fail "$label: the popover's top ($Y) lies over the panel (bottom $panel_bottom)"
  [ $((Y + HEIGHT)) -le $((screen_height - 2)) ] ||
    fail "$label: the popover's bottom ($((Y + HEIGHT))) lies below the screen's ($screen_height)"

  # The window's bottom rows are the footer: the same before and after the content scrolled.
  local footer=$((WIDTH * 48 / 380))
  import -window "$popover" "$scratch/before.png"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 3)) sleep 0.2 click --repeat 6 --delay 60 5 sleep 1 mousemove 5 300
  import -window "$popover" "$scratch/after.png"
  [ -n "$keep" ] && cp "$scratch/after.png" "$keep/$label-scrolled.png"
  differ() { compare -metric AE "$@" null: 2>&1 || true; }
  local top_differ footer_differ
  top_differ=$(differ -extract "${WIDTH}x$((HEIGHT - footer))+0+0" "$scratch/before.png" "$scratch/after.png")
  footer_differ=$(differ -extract "${WIDTH}x${footer}+0+$((HEIGHT - footer))" "$scratch/before.png" "$scratch/after.png")
  [ "$top_differ" != "0" ] || fail "$label: the content did not scroll"
  [ "$footer_differ" == "0" ] || fail "$label: the footer moved with the content ($footer_differ pixels)"
}

# 1. No window manager: the available area is the whole screen; the tray icon tells where the
#    panel is.
start_tray || fail "no system tray"
eval "$(xdotool getwindowgeometry --shell "$(xdotool search --name '^panel$' | head -1)")"
panel_bottom=$((Y + HEIGHT))
start_app --demo
check_popover "$panel_bottom" "tray"
stop_app

# 2. Under openbox, which reserves the panel's strip of the screen.
start_openbox || fail "openbox did not start"
start_app --demo
check_popover "$panel_bottom" "tray-openbox"
stop_app
stop_tray

# 3. No tray: the popover is an ordinary window, placed by openbox, its frame wholly on screen.
start_app --demo
wait_for one_big_window || fail "without a tray the app showed no window"
window=$(big_windows | head -1 | cut -d' ' -f1)
if [ -n "$window" ]; then
  sleep 1
  settled_geometry "$window"
  keep_screen "no-tray-openbox"
  echo "no tray: window ${WIDTH}x${HEIGHT}+${X}+${Y}"
  where=$(frame_on_screen "$window") || fail "without a tray the window's frame is not wholly on the screen: $where"
fi
stop_app

[ "$failures" -eq 0 ] && echo "screens_x11: all passed"
exit $((failures > 0))
