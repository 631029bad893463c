# Sourced by the scripts that run Quendle on an X server (through `xvfb-run -a`): the scratch home
# of scratch_home.sh, the xcb platform, and small helpers. Expects `set -uo pipefail` and the path
# of quendle in $1.
quendle=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/scratch_home.sh"
export QT_QPA_PLATFORM=xcb

# Waits (up to 30 s) for a condition given as a command (run afresh each time).
wait_for() { for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done; return 1; }

# The app's socket; start_app starts quendle with the given arguments and waits until it listens
# there (its pid in $app and in pids, its output in $scratch/app.log); stop_app ends it.
socket=$XDG_RUNTIME_DIR/quendle-$(id -un)
start_app() {
  rm -f "$socket"  # left by an app that was killed; the new one makes its own
  "$quendle" "$@" >"$scratch/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  wait_for test -S "$socket" || fail "the app never listened"
}
stop_app() {
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
}

# The processes of this session (its runtime folder; other tests may run apps of their own) whose
# command line starts with $1, one pid a line.
session_processes() {
  local p
  for p in $(pgrep -u "$(id -u)" -f "^$1"); do
    grep -qz "^XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR\$" "/proc/$p/environ" 2>/dev/null && echo "$p"
  done
}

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

# A click on the middle of the tray icon window $1, the pointer then moved off it (to the screen's
# left edge) so that no tooltip comes up. Clicks come more than a double-click interval apart,
# which a tray icon reports as a double click.
click_icon() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool sleep 0.6 mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) sleep 0.1 click 1 sleep 0.1 mousemove 5 300
}

# Waits until the app's tray icon shows and puts its window id in $icon; a failure is counted and
# returns 1.
find_icon() {
  shows_window() { [ -n "$(xdotool search --onlyvisible --class Quendle 2>/dev/null)" ]; }
  wait_for shows_window || { fail "no tray icon"; return 1; }
  icon=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
}

# Starts the app with the given arguments beside the tray of start_tray, clicks its icon (its window
# id then in $icon) and waits until the popover shows; a failure is counted and returns 1.
open_from_tray() {
  start_app "$@"
  find_icon || return 1
  click_icon "$icon"
  popover_shown() { xdotool search --onlyvisible --class Quendle 2>/dev/null | grep -vqx "$icon"; }
  wait_for popover_shown || { fail "a click on the icon opened no popover"; return 1; }
}

# The app's viewable windows larger than a tray icon (over 48 pixels wide or high), one
# "ID WIDTHxHEIGHT+X+Y" line each.
big_windows() {
  local w WINDOW X Y WIDTH HEIGHT SCREEN
  for w in $(xdotool search --onlyvisible --class Quendle 2>/dev/null); do
    WIDTH=0 HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    if [ "$WIDTH" -gt 48 ] || [ "$HEIGHT" -gt 48 ]; then echo "$w ${WIDTH}x${HEIGHT}+${X}+${Y}"; fi
  done
}

# Starts openbox and waits until it manages the screen.
start_openbox() {
  openbox >/dev/null 2>&1 &
  pids+=($!)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for wm_running
}

# Window $1's place on the screen as X=, Y=, WIDTH=, HEIGHT= lines (for eval). xdotool's position
# of a window inside a window manager's frame counts the frame twice; xwininfo's does not.
window_geometry() {
  xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Absolute upper-left X: */X=/p; s/^ *Absolute upper-left Y: */Y=/p;
                                          s/^ *Width: */WIDTH=/p; s/^ *Height: */HEIGHT=/p'
}

# Whether the window manager's frame of window $1, title bar included, lies wholly on the screen;
# says where it lies otherwise.
frame_on_screen() {
  local X Y WIDTH HEIGHT left right top bottom screen_width screen_height
  eval "$(window_geometry "$1")"
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //; s/,//gp')
  screen_width=$(xwininfo -root | sed -n 's/^ *Width: //p')
  screen_height=$(xwininfo -root | sed -n 's/^ *Height: //p')
  if [ "${top:-0}" -eq 0 ]; then echo "no title bar: frame extents [${left:-} ${right:-} ${top:-} ${bottom:-}]"; return 1; fi
  local fx=$((X - left)) fy=$((Y - top)) fw=$((WIDTH + left + right)) fh=$((HEIGHT + top + bottom))
  if [ "$fx" -lt 0 ] || [ "$fy" -lt 0 ] || [ $((fx + fw)) -gt "$screen_width" ] || [ $((fy + fh)) -gt "$screen_height" ]; then
    echo "frame ${fw}x${fh}+${fx}+${fy} on a screen ${screen_width}x${screen_height}"
    return 1
  fi
}

# A desktop app among the popover's rows: its own program in its own folder, $scratch/$1/$1 (a
# copy of perl), started holding $3 MB (a string of half of it and its copy), its desktop entry
# $1.desktop (Name=$2, Icon=$1) in $XDG_DATA_HOME/applications, and the settings that show the
# details, where the five groups that use the most memory are listed, each with its app's icon.
# Returns once the memory is taken; ends the script as skipped (77) when perl is not installed.
start_busy_app() {
  local perl
  perl=$(realpath /usr/bin/perl) || { echo "SKIP: the busy app is a copy of perl, which is not installed"; exit 77; }
  mkdir -p "$scratch/$1" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME/Quendle"
  cp "$perl" "$scratch/$1/$1"
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nIcon=%s\n' "$2" "$scratch/$1/$1" "$1" \
    >"$XDG_DATA_HOME/applications/$1.desktop"
  "$scratch/$1/$1" -e "\$held = \"\\x01\" x ($(($3 / 2)) << 20); sleep 3600" &
  pids+=($!)
  printf '[General]\nshowDetails=true\n' >"$XDG_CONFIG_HOME/Quendle/Quendle.conf"
  sleep 2  # the memory is taken
}

# Starts a tray (start_tray) and the app with the given arguments (start_app), and waits for the
# app's tray icon, whose window is then in $icon.
start_in_tray() {
  start_tray || fail "no system tray"
  start_app "$@"
  find_icon
}

# Writes to $2 a valid SVG icon of $1 small filled triangles, as a drawing program might export
# them: some 57 bytes a path, and heavy to draw (110,000 paths take tens of seconds).
write_paths_svg() {
  awk -v n="$1" 'BEGIN {
    srand(7)
    print "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
    for (i = 0; i < n; i++)
      printf "<path d=\"M%.1f %.1fL%.1f %.1fL%.1f %.1fZ\" fill=\"#%06x\"/>\n", rand() * 64, rand() * 64,
             rand() * 64, rand() * 64, rand() * 64, rand() * 64, int(rand() * 16777215)
    print "</svg>"
  }' >"$2"
}
