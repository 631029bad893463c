#!/usr/bin/env bash
# The app on a real X server (run through `xvfb-run -a`): agents' fix requests reach the dialog,
# the person's click reaches the agent, and requests that fail the checks leave no trace.
#   tests/app_x11.sh path/to/quendle
set -uo pipefail
source "$(dirname "$0")/x11_session.sh"
agent_dir=$XDG_DATA_HOME/Quendle/agent
expect_eq() { [ "$1" == "$2" ] || fail "$3: expected [$2], got [$1]"; }

# Asks `quendle mcp ARGS` for request_fix of `id` as the agent "claude-code"; the answer's text
# and error flag land in $scratch/answer.
ask_agent() {  # id reason mcp-args...
  local id=$1 reason=$2
  shift 2
  local init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"claude-code","version":"1"}}}'
  local call
  call=$(printf '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"request_fix","arguments":{"id":"%s","reason":"%s"}}}' "$id" "$reason")
  printf '%s\n%s\n' "$init" "$call" | timeout 150 "$quendle" mcp "$@" >"$scratch/${out:-mcp}.out" &
  agent=$!
}

agent_answer() {  # prints the agent's answer as "isError|text" (wait for the agent first)
  local line
  line=$(grep '"id":2,' "$scratch/${out:-mcp}.out")
  local pattern='"text":"(.*)","type":"text"\}\],"isError":(true|false)'
  [[ $line =~ $pattern ]] && echo "${BASH_REMATCH[2]}|${BASH_REMATCH[1]}"
}

dialogs() { xdotool search --onlyvisible --name "is asking Quendle to" 2>/dev/null; }
find_dialog() {  # prints the dialog's window id as soon as it is shown
  for _ in $(seq 600); do
    dialogs | head -1 | grep . && return 0
    sleep 0.05
  done
  return 1
}
app_count() { session_processes "$quendle --demo" | wc -l; }

visible_widths() {  # the widths of the app's visible windows, sorted
  for w in $(xdotool search --onlyvisible --class Quendle 2>/dev/null); do
    xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p'
  done | sort -n | tr '\n' ' '
}

# 0. With a system tray (trayer, an XEmbed tray): the icon is shown, the popover stays closed
#    at start, and a click on the icon opens it below the icon, 380 wide. Closed by a second click
#    and left closed past its release delay, its window is gone; the next click opens it again.
start_tray || fail "no system tray"
QUENDLE_POPOVER_RELEASE_MS=500 start_app --demo
shows_window() { [ -n "$(xdotool search --onlyvisible --class Quendle 2>/dev/null)" ]; }
wait_for shows_window || fail "no tray icon"
icon=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
icon_width=$(visible_widths)
[ "${icon_width// /}" -le 48 ] 2>/dev/null || fail "the app showed more than its icon at start: [$icon_width]"
# A second start (the application menu, by hand) hands over to the running app and ends: one app
# and one icon remain, and the popover opens under the icon; a click on the icon closes it.
popover_open() { [ "$(visible_widths)" == "${icon_width}380 " ]; }
timeout 20 "$quendle" --demo >"$scratch/second.log" 2>&1
expect_eq "$?" "0" "the second start's exit status"
wait_for popover_open || fail "a second start did not open the popover: [$(visible_widths)]"
expect_eq "$(app_count)" "1" "the apps running after a second start"
if [ -n "$icon" ]; then
  popover=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | grep -vx "$icon" | head -1)
  if [ -n "$popover" ]; then
    eval "$(window_geometry "$popover")"
    popover_x=$X popover_y=$Y
    eval "$(window_geometry "$icon")"
    [ "$popover_y" -ge $((Y + HEIGHT)) ] && [ "$popover_x" -le "$X" ] ||
      fail "the popover of a second start is not under the icon: at $popover_x,$popover_y, the icon at $X,$Y"
  fi
  click_icon "$icon"
  only_icon() { [ "$(visible_widths)" == "$icon_width" ]; }
  wait_for only_icon || fail "a click on the icon did not close the popover of a second start: [$(visible_widths)]"
  click_icon "$icon"
  wait_for popover_open || fail "a click on the icon did not open the popover: [$(visible_widths)]"
  click_icon "$icon"
  # The app's windows, shown or not, other than the icon.
  popover_window() { xdotool search --class Quendle 2>/dev/null | grep -vx "$icon" | grep -q .; }
  popover_gone() { ! popover_window; }
  popover_window || fail "no popover window while it is open"
  wait_for popover_gone || fail "the popover's window still exists after it stayed closed past its release delay"
  click_icon "$icon"
  wait_for popover_open || fail "a click after the release did not open the popover again: [$(visible_widths)]"
fi
stop_app

# The settings panel (300 wide) belongs to the popover: a click on the icon hides both, the next
# opening shows the popover alone, and there the gear opens the panel again. (The popover keeps
# its window for the usual release delay here, so that the panel cannot go with the window.)
start_app --demo
wait_for shows_window || fail "no tray icon"
if [ -n "$icon" ]; then
  icon=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | head -1)
  click_icon "$icon"
  wait_for popover_open || fail "a click on the icon did not open the popover: [$(visible_widths)]"
  sleep 1  # the first measurement sets the popover's height
  popover=$(xdotool search --onlyvisible --class Quendle 2>/dev/null | grep -vx "$icon" | head -1)
  read -r px py pw ph < <(window_geometry "$popover" | cut -d= -f2 | tr '\n' ' ')
  click_gear() {  # the third of the footer's four buttons, 40 apart, 16 from the right edge
    xdotool mousemove $((px + pw - 72)) $((py + ph - 26)) sleep 0.1 click 1 sleep 0.3 mousemove 600 600
  }
  settings_open() { [[ " $(visible_widths)" == *" 300 "* ]]; }
  click_gear
  wait_for settings_open || fail "the gear did not open the settings panel: [$(visible_widths)]"
  click_icon "$icon"
  wait_for only_icon || fail "the windows after a click on the icon hid the popover: expected [$icon_width], got [$(visible_widths)]"
  click_icon "$icon"
  wait_for popover_open || fail "the next click on the icon did not open the popover: [$(visible_widths)]"
  sleep 0.5
  expect_eq "$(visible_widths)" "${icon_width}380 " "the windows of the next opening"
  click_gear
  wait_for settings_open || fail "the gear of the next opening did not open the panel: [$(visible_widths)]"
fi
stop_app
stop_tray

chrome='app:/Applications/Google Chrome.app'
# The isolates around the agent's name as UTF-8 bytes: bash's \u escapes follow the locale, and a
# run without LANG (CI's) would leave them as they stand.
message=$'\xe2\x81\xa8Claude Code\xe2\x81\xa9 is asking Quendle to quit Google Chrome'

# 1. The person allows the fix: the first button, the default, pressed with Return. Keys typed
#    as the dialog appears (meant for the window the person was typing into) do nothing; a key
#    held down from before does not count when it repeats or is let go; after a second Return
#    allows.
start_app --demo
xdotool keydown Return
ask_agent "$chrome" "Need memory for a build" --demo
dialog=$(find_dialog)
if [ -z "$dialog" ]; then
  fail "no dialog for an allowed request"
  xdotool keyup Return
else
  xdotool key Return key KP_Enter key space
  sleep 1.5
  xdotool keyup Return
  expect_eq "$(xdotool getwindowname "$dialog")" "$message" "the dialog's message"
  [ -n "$(dialogs)" ] || fail "a key typed as the dialog appeared, or one held from before, answered it"
  [ -s "$scratch/mcp.out" ] && grep -q '"id":2,' "$scratch/mcp.out" && fail "the agent was answered early"
  xdotool key Return
fi
wait "$agent"
answer=$(agent_answer)
# The demo's Chrome has a process id no listed app has: the fix ends without signalling anything.
expect_eq "$answer" "false|The person allowed it. Google Chrome already quit." "the allowed request's answer"
expect_eq "$(ls "$agent_dir")" "token" "the agent folder after an answer was read"

# 2. The person refuses at once with Escape. Two requests at once show one dialog; the second
#    appears when the first is answered.
out=first ask_agent "$chrome" "" --demo
first_agent=$agent
dialog=$(find_dialog)
out=second ask_agent "app:/Applications/Slack.app" "" --demo
second_agent=$agent
if [ -z "$dialog" ]; then
  fail "no dialog for a refused request"
else
  sleep 1  # the second request has arrived
  expect_eq "$(dialogs | wc -l)" "1" "dialogs open for two requests"
  xdotool key Escape
fi
wait "$first_agent"
expect_eq "$(out=first agent_answer)" "true|The person said no. Don't ask again for this unless they bring it up." "the refused answer"
slack_dialog() { [ -n "$(xdotool search --onlyvisible --name "to quit Slack" 2>/dev/null)" ]; }
wait_for slack_dialog || fail "the second request's dialog did not follow"
expect_eq "$(dialogs | wc -l)" "1" "dialogs open after the first was answered"
xdotool key Escape
wait "$second_agent"
expect_eq "$(out=second agent_answer)" "true|The person said no. Don't ask again for this unless they bring it up." "the second refused answer"

# 3. A wrong token and a req that is not a UUID: handed over by URL-only starts and dropped.
#    A valid request sent after them is answered; by then the two were handled (in order).
token=$(cat "$agent_dir/token")
req=6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1B20
"$quendle" "quendle://fix?id=app%3A%2FApplications%2FSlack.app&by=x&req=$req&token=wrong$token" \
  || fail "the hand-over with a wrong token"
"$quendle" "quendle://fix?id=app%3A%2FApplications%2FSlack.app&by=x&req=..%2F..%2Fescape&token=$token" \
  || fail "the hand-over with a path for a req"
"$quendle" "quendle://fix?id=cpu%3Asys%3Aphotos&by=x&req=$req&token=$token" || fail "the valid hand-over"
if wait_for test -e "$agent_dir/$req.json"; then
  expect_eq "$(cat "$agent_dir/$req.json")" \
    '{"message":"Quendle can'"'"'t do \"Photos is analyzing your library\" itself. Tell the person how instead.","ok":false}' \
    "the answer file"
  rm -f "$agent_dir/$req.json"
else
  fail "the valid request after the dropped ones was not answered"
fi
expect_eq "$(ls -A "$agent_dir")" "token" "files left by the dropped requests"
[ -z "$(xdotool search --onlyvisible --name "is asking Quendle to" 2>/dev/null)" ] || fail "a dropped request showed a dialog"
[ -e "$scratch/escape.json" ] || [ -e "$XDG_DATA_HOME/escape.json" ] && fail "a file outside the agent folder"
stop_app

# 4. No app runs (its socket file is left over): the agent's side starts one in the background, and the URL with its token
#    travels over the socket, never in a process's arguments.
ask_agent "app:/Applications/Nowhere.app" ""
wait "$agent"
answer=$(agent_answer)
expect_eq "$answer" "true|That fix isn't needed anymore. Call why_slow for the current ones." \
  "the answer of the app the agent started"
started=$(session_processes "$quendle quendle://" | head -1)
if [ -z "$started" ]; then
  fail "the agent's side started no app"
else
  pids+=("$started")
  expect_eq "$(tr '\0' ' ' <"/proc/$started/cmdline")" "$quendle quendle://fix " "the started app's arguments"
  kill "$started"
  gone() { ! kill -0 "$started" 2>/dev/null; }
  wait_for gone || fail "the app the agent started did not end"
fi

# 5. No app runs: a start by a fix URL (the desktop entry's `Exec=quendle %u` opening a link) hands
#    the URL to an app it starts in the background and ends at once. Once the request is answered,
#    the arguments of the app that runs hold no token.
req=6B1F0D3A-9C55-4E0B-8F61-2D7C9A4E1B21
timeout 20 "$quendle" "quendle://fix?id=cpu%3Asys%3Aphotos&by=x&req=$req&token=$token" >"$scratch/url.log" 2>&1 &
url_start=$!
if wait_for test -e "$agent_dir/$req.json"; then
  expect_eq "$(cat "$agent_dir/$req.json")" \
    '{"message":"That fix isn'"'"'t needed anymore. Call why_slow for the current ones.","ok":false}' \
    "the answer to the URL start"
else
  fail "the URL start's request was not answered"
fi
apps=$(session_processes "$quendle")
for p in $apps; do pids+=("$p"); done
expect_eq "$(for p in $apps; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)" "$quendle quendle://fix " \
  "the arguments of the app running after a URL start"
wait "$url_start"
expect_eq "$?" "0" "the URL start's exit status"
for p in $apps; do kill "$p" 2>/dev/null; done

[ "$failures" -eq 0 ] && echo "app_x11: all passed"
exit $((failures > 0))
