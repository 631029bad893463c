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
open_from_tray
sleep 3  # the first measurement is shown
popover=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | grep -vx "$icon" | head -1)
eval "$(window_geometry "$popover")"

# The footer's buttons, 40 apart from 32 left of the right edge: Copy for AI, Refresh, Settings, Quit.
footer_click() {  # the button's place from the right: 4 for Copy for AI, 3 for Refresh
  xdotool mousemove $((X + WIDTH - 32 - 40 * ($1 - 1))) $((Y + HEIGHT - 26)) sleep 0.1 click 1 sleep 0.3 mousemove 600 600
}
copied() { xclip -o -selection clipboard 2>/dev/null; }
# Presses Copy for AI until the clipboard holds what it copied (a press during a refresh may come
# before the button takes presses again).
copy_now() {
  printf 'nothing yet' | xclip -selection clipboard
  for _ in 1 2 3 4 5; do
    footer_click 4
    sleep 0.5
    [ "$(copied)" != "nothing yet" ] && return 0
    sleep 1
  done
  return 1
}
# Copies until a copy names the app only as $1 and has a line matching $2 (within 15 s: the refresh
# pressed before it ends meanwhile); fails with the last copy's lines on the app otherwise.
expect_copy() {  # name line-pattern what
  local names
  for _ in $(seq 10); do
    copy_now
    names=$(copied | grep -o 'Named [A-Za-z]*' | sort -u | tr '\n' ' ')
    [ "$names" == "$1 " ] && copied | grep -q "$2" && return 0
    sleep 1
  done
  fail "$3: Copy for AI named [$names], not [$1]: $(copied | grep Named)"
}
expect_copy "Named Before" "^- Named Before: " "before the change"

folder_time=$(stat -c %y "$XDG_DATA_HOME/applications")
sleep 1.1
write_entry "Named After"
[ "$(stat -c %y "$XDG_DATA_HOME/applications")" == "$folder_time" ] || fail "writing the entry changed its folder's time"
footer_click 3
expect_copy "Named After" "^- Named After: " "after the entry changed"

# A process of the app started after the change counts under the new name, with the first.
hold
sleep 1
footer_click 3
expect_copy "Named After" "^- Named After: .* in 2 processes" "with a process started after the change"

[ "$failures" -eq 0 ] && echo "entries_x11: all passed"
exit $((failures > 0))
