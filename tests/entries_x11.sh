#!/usr/bin/env bash
# A desktop entry edited while the app runs (run through `xvfb-run -a`): the app of the entry
# namedapp.desktop holds memory, so "Copy for AI" in the popover names it among the largest users;
# after its Name= line is written over in place (the folder's time stays), the next refresh names
# it by the new name, and a process of the app started after the change is counted under it too.
#   tests/entries_x11.sh path/to/quendle
set -uo pipefail
source "$(dirname "$0")/x11_session.sh"

perl=$(realpath /usr/bin/perl) || { echo "SKIP: the app is a copy of perl, which is not installed"; exit 77; }

# The app: its own program in its own folder (a copy of perl), holding 400 MB.
mkdir -p "$scratch/namedapp" "$XDG_DATA_HOME/applications"
cp "$perl" "$scratch/namedapp/namedapp"
entry=$XDG_DATA_HOME/applications/namedapp.desktop
write_entry() {  # name: written over the same file, as an editor that keeps the file does
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n' "$1" "$scratch/namedapp/namedapp" >"$entry"
}
write_entry "Named Before"
hold() { "$scratch/namedapp/namedapp" -e '$held = "\x01" x (200 << 20); $copy = $held; sleep 600' & pids+=($!); }
hold
sleep 1  # the memory is taken

start_tray || fail "no system tray"
start_app
shows_window() { [ -n "$(xdotool search --onlyvisible --class Quendle 2>/dev/null)" ]; }
wait_for shows_window || fail "no tray icon"
icon=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
click_icon "$icon"
popover_shown() { xdotool search --onlyvisible --class Quendle 2>/dev/null | grep -vqx "$icon"; }
wait_for popover_shown || fail "a click on the icon opened no popover"
sleep 3  # the first measurement is shown
popover=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | grep -vx "$icon" | head -1)
eval "$(window_geometry "$popover")"

# The footer's buttons, 40 apart from 32 left of the right edge: Copy for AI, Refresh, Settings, Quit.
footer_click() {  # the button's place from the right: 4 for Copy for AI, 3 for Refresh
  xdotool mousemove $((X + WIDTH - 32 - 40 * ($1 - 1))) $((Y + HEIGHT - 26)) sleep 0.1 click 1 sleep 0.3 mousemove 600 600
}
copied() { xclip -o -selection clipboard 2>/dev/null; }
names_in_copy() {  # the lines of "Copy for AI" that name the app
  footer_click 4
  sleep 0.5
  copied | grep -o 'Named [A-Za-z]*' | sort -u | tr '\n' ' '
}
expect_names() {  # names what
  local got
  got=$(names_in_copy)
  [ "$got" == "$1 " ] || fail "$2: Copy for AI named [$got], not [$1]; it copied: $(copied | head -20)"
}
expect_names "Named Before" "before the change"

folder_time=$(stat -c %y "$XDG_DATA_HOME/applications")
sleep 1.1
write_entry "Named After"
[ "$(stat -c %y "$XDG_DATA_HOME/applications")" == "$folder_time" ] || fail "writing the entry changed its folder's time"
footer_click 3
sleep 3  # the refresh
expect_names "Named After" "after the entry changed"

# A process of the app started after the change counts under the new name, with the first.
hold
sleep 1
footer_click 3
sleep 3
expect_names "Named After" "with a process started after the change"
copied | grep -q "Named After: .* in 2 processes" || fail "the app's second process is not counted: $(copied | grep Named)"

[ "$failures" -eq 0 ] && echo "entries_x11: all passed"
exit $((failures > 0))
