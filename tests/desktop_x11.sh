#!/usr/bin/env bash
# Quendle on an X server with a window manager (openbox), as on a person's desktop (run through
# `xvfb-run -a`):
#   1. while --snapshot renders its pictures, no window of Quendle shows but its tray icon;
#   2. without a system tray, the app an agent's request started shows its window (the only way
#      to see and quit it), and closing that window quits it.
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

openbox >/dev/null 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for wm_running || fail "openbox did not start"

# 1. With a tray, the app shows only its icon; the pictures are drawn where no one sees them.
# The tray's panel window, managed or not; trayer is started again should it give up at start.
tray_shown() { for _ in $(seq 100); do xdotool search --name "^panel$" >/dev/null && return 0; sleep 0.1; done; return 1; }
for attempt in 1 2 3; do
  trayer --edge top --align right --widthtype request --height 24 >>"$scratch/trayer.log" 2>&1 &
  tray=$!
  pids+=("$tray")
  tray_shown && break
  kill "$tray" 2>/dev/null
done
tray_shown || { fail "trayer did not start"; cat "$scratch/trayer.log"; }
shots=$scratch/shots
"$quendle" --demo --snapshot "$shots" >"$scratch/snapshot.log" 2>&1 &
snap=$!
pids+=("$snap")
seen=""
while kill -0 "$snap" 2>/dev/null; do
  for g in $(shown); do
    size=${g%%+*}
    if [ "${size%x*}" -gt 48 ] || [ "${size#*x}" -gt 48 ]; then seen="$seen $g"; fi
  done
  sleep 0.1
done
wait "$snap"
status=$?
[ "$status" -eq 0 ] || fail "--snapshot ended with $status: $(cat "$scratch/snapshot.log")"
[ "$(ls "$shots" 2>/dev/null | wc -l)" -eq 7 ] || fail "--snapshot wrote [$(ls "$shots" 2>/dev/null)]"
[ -z "$seen" ] && true || fail "windows of Quendle showed during --snapshot:$(echo "$seen" | tr ' ' '\n' | sort -u | tr '\n' ' ')"
kill "$tray"
wait "$tray" 2>/dev/null

# 2. No tray and no app running: an agent's request starts the app. Once the agent has its
#    answer, that app shows its popover as an ordinary window, which closes it.
socket=$XDG_RUNTIME_DIR/quendle-$(id -un)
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
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool key alt+F4
    gone() { ! kill -0 "$started" 2>/dev/null; }
    wait_for gone || fail "closing the window did not quit the app"
  fi
fi

[ "$failures" -eq 0 ] && echo "desktop_x11: all passed"
exit $((failures > 0))
