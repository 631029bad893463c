#!/usr/bin/env bash
# Quendle on an X server with a window manager (openbox), as on a person's desktop (run through
# `xvfb-run -a`):
#   1. while --snapshot renders its pictures, no window of Quendle shows but its tray icon (shown
#      when there is a tray), and the glass shot shows its own window only, with a tray or without;
#   2. without a system tray, the app an agent's request started shows its window (the only way
#      to see and quit it) with its whole frame on the screen, and closing that window quits it;
#   3. without a system tray, a second start brings the minimised window back, in front.
#   tests/desktop_x11.sh path/to/quendle
set -uo pipefail
source "$(dirname "$0")/x11_session.sh"

# The viewable windows of Quendle, one "WIDTHxHEIGHT+X+Y" per line.
shown() {
  for w in $(xdotool search --onlyvisible --class Quendle 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
  done
}

start_openbox || fail "openbox did not start"

# Runs quendle with the given arguments to its end and notes every window of Quendle larger than a
# tray icon that shows meanwhile: "ID WIDTHxHEIGHT+X+Y" lines in $scratch/seen. Its standard output
# and error land in $scratch/run.out and $scratch/run.err; returns its exit status.
watch_run() {
  "$quendle" "$@" >"$scratch/run.out" 2>"$scratch/run.err" &
  local run=$!
  pids+=("$run")
  : >"$scratch/seen"
  : >"$scratch/shown"
  while kill -0 "$run" 2>/dev/null; do
    big_windows >>"$scratch/seen"
    xdotool search --onlyvisible --class Quendle >>"$scratch/shown" 2>/dev/null
    sleep 0.1
  done
  wait "$run"
}
seen_windows() { sort -u "$scratch/seen" | tr '\n' ' '; }

# 1. The picture modes, with a tray and without: --snapshot shows no window of Quendle but its
#    tray icon (the pictures are drawn where no one sees them), the glass shot only its own
#    window; neither says anything on standard error.
start_tray || fail "no system tray"
for tray_state in "with a tray" "without a tray"; do
  [ "$tray_state" == "without a tray" ] && stop_tray
  shots=$scratch/shots
  rm -rf "$shots"
  watch_run --demo --snapshot "$shots"
  status=$?
  [ "$status" -eq 0 ] || fail "--snapshot $tray_state ended with $status: $(cat "$scratch/run.err")"
  [ "$(ls "$shots" 2>/dev/null | wc -l)" -eq 7 ] || fail "--snapshot $tray_state wrote [$(ls "$shots" 2>/dev/null)]"
  [ -s "$scratch/seen" ] && fail "windows of Quendle showed during --snapshot $tray_state: $(seen_windows)"
  [ "$tray_state" == "with a tray" ] && [ ! -s "$scratch/shown" ] && fail "no tray icon showed during --snapshot $tray_state"
  [ -s "$scratch/run.err" ] && fail "--snapshot $tray_state wrote on standard error: $(cat "$scratch/run.err")"

  watch_run --demo --glass-shot "$scratch/glass.png"
  status=$?
  [ "$status" -eq 0 ] || fail "--glass-shot $tray_state ended with $status: $(cat "$scratch/run.err")"
  grep -q "^saved 380 x " "$scratch/run.out" || fail "--glass-shot $tray_state printed [$(cat "$scratch/run.out")]"
  [ "$(cut -d' ' -f1 "$scratch/seen" | sort -u | wc -l)" -le 1 ] ||
    fail "--glass-shot $tray_state showed more than its own window: $(seen_windows)"
  [ -s "$scratch/run.err" ] && fail "--glass-shot $tray_state wrote on standard error: $(cat "$scratch/run.err")"
done

# 2. No tray and no app running: an agent's request starts the app. Once the agent has its
#    answer, that app shows its popover as an ordinary window, which closes it.
rm -f "$socket"
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"claude-code","version":"1"}}}'
call='{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"request_fix","arguments":{"id":"app:/Applications/Nowhere.app","reason":""}}}'
printf '%s\n%s\n' "$init" "$call" | timeout 150 "$quendle" mcp >"$scratch/mcp.out"
grep -q '"id":2,' "$scratch/mcp.out" || fail "the agent got no answer: $(cat "$scratch/mcp.out")"
started=$(pgrep -u "$(id -u)" -f "^$quendle quendle://" | head -1)
if [ -z "$started" ]; then
  fail "the agent's side started no app"
else
  pids+=("$started")
  popover_shown() { [ "$(shown | wc -l)" -eq 1 ] && [ "$(shown | cut -dx -f1)" -eq 380 ]; }
  wait_for popover_shown || fail "the started app shows [$(shown | tr '\n' ' ')], not its one window 380 wide"
  window=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
  if [ -n "$window" ]; then
    # Placed as an ordinary window: its whole frame, title bar and close button included, is seen.
    sleep 1
    where=$(frame_on_screen "$window") || fail "the started app's window is not wholly on the screen: $where"
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool key alt+F4
    gone() { ! kill -0 "$started" 2>/dev/null; }
    wait_for gone || fail "closing the window did not quit the app"
  fi
fi

# 3. No tray: the person minimises the app's window; starting Quendle again (the application
#    menu, by hand) shows it again, un-minimised and in front, and ends. One app remains. (An app
#    that step 2 could not close is ended first.)
if [ -n "${started:-}" ] && kill "$started" 2>/dev/null; then
  ended() { ! kill -0 "$started" 2>/dev/null; }
  wait_for ended
fi
start_app --demo
one_window() { [ "$(shown | wc -l)" -eq 1 ]; }
wait_for one_window || fail "the app shows [$(shown | tr '\n' ' ')], not its one window"
window=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
if [ -n "$window" ]; then
  sleep 1
  xdotool windowminimize --sync "$window"
  minimised() { [ -z "$(shown)" ]; }
  wait_for minimised || fail "the window did not minimise: [$(shown | tr '\n' ' ')]"
  timeout 20 "$quendle" --demo >"$scratch/second.log" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "the second start ended with $status: $(cat "$scratch/second.log")"
  back() { [ "$(xdotool search --onlyvisible --class Quendle 2>/dev/null)" == "$window" ]; }
  wait_for back || fail "a second start did not bring the minimised window back: [$(shown | tr '\n' ' ')]"
  in_front() { [ "$(xdotool getactivewindow 2>/dev/null)" == "$window" ]; }
  wait_for in_front || fail "the window a second start brought back is not in front"
  kill -0 "$app" 2>/dev/null || fail "the app ended"
  [ "$(session_processes "$quendle")" == "$app" ] || fail "more than the one app runs after a second start"
fi
stop_app

[ "$failures" -eq 0 ] && echo "desktop_x11: all passed"
exit $((failures > 0))
