#!/usr/bin/env bash
# The layers' one-way includes, and the agents' side without Qt: the framework and the core
# include no Qt and nothing of the layers above them, the app includes neither the views nor the
# developer modes, the views do not include the developer modes, and neither the executable nor
# a running `quendle status --demo` or `quendle mcp` loads a Qt library; a plain start of the app
# loads the views but not the developer modes.
#   tests/layers.sh SOURCE_DIR QUENDLE_BINARY
set -uo pipefail
src=$1
binary=$2
source "$(dirname "$0")/scratch_home.sh"

# Prints the include lines of the folder's sources that match the pattern.
includes() { grep -rnE --include='*.cpp' --include='*.h' "^#include [\"<]($2)" "$src/$1"; }

includes Corvane 'Quendle/|Q[A-Za-z]*>|Qt' && fail "the framework includes the executable's code or Qt"
includes Quendle/core 'Quendle/(app|views|dev)/|Q[A-Za-z]*>|Qt' && fail "the core includes a layer above it or Qt"
includes Quendle/app 'Quendle/(views|dev)/' && fail "the app includes the views or the developer modes"
includes Quendle/views 'Quendle/dev/' && fail "the views include the developer modes"

qt='libQt[0-9]'
ldd "$binary" | grep "$qt" && fail "the executable links Qt"
ldd "$binary" | grep libquendledev && fail "the executable links the developer modes"

# A running command and a running MCP server: their mapped libraries.
mapped() { grep -o '/[^ ]*\.so[^ ]*' "/proc/$1/maps" | sort -u; }
LD_DEBUG=libs "$binary" status --demo >"$scratch/status.out" 2>"$scratch/status.libs" || fail "quendle status --demo"
grep "calling init: .*$qt" "$scratch/status.libs" && fail "quendle status --demo loads Qt"
mkfifo "$scratch/in"
"$binary" mcp <"$scratch/in" >"$scratch/mcp.out" &
server=$!
pids+=("$server")
exec 3>"$scratch/in"
echo '{"jsonrpc":"2.0","id":1,"method":"ping"}' >&3
for _ in $(seq 100); do [ -s "$scratch/mcp.out" ] && break; sleep 0.1; done
[ -s "$scratch/mcp.out" ] || fail "quendle mcp did not answer"
mapped $server >"$scratch/mcp.maps"
grep "$qt" "$scratch/mcp.maps" && fail "quendle mcp has Qt mapped"
grep -q libquendlecore "$scratch/mcp.maps" || fail "the maps of quendle mcp were not read"
exec 3>&-
wait $server || fail "quendle mcp did not end with its input"

# A plain start of the app maps the views and the app, and not the developer modes, which only a
# developer flag loads. On a display (layers.cmake runs this under Xvfb when it can) the app runs
# and its maps are read; without one it says so and ends, and what it loaded is read instead.
"$binary" --demo >"$scratch/app.out" 2>"$scratch/app.err" &
app=$!
pids+=("$app")
for _ in $(seq 100); do
  grep -q libquendleviews "/proc/$app/maps" 2>/dev/null && break
  kill -0 $app 2>/dev/null || break
  sleep 0.05
done
mapped $app >"$scratch/app.maps" 2>/dev/null
if [ -s "$scratch/app.maps" ]; then
  grep -q libquendleviews "$scratch/app.maps" || fail "a plain start of the app does not map the views"
  grep libquendledev "$scratch/app.maps" && fail "a plain start of the app maps the developer modes"
else
  LD_DEBUG=libs "$binary" --demo >/dev/null 2>"$scratch/app.libs"
  grep -q "calling init: .*libquendleviews" "$scratch/app.libs" || fail "a plain start of the app does not load the views"
  grep "calling init: .*libquendledev" "$scratch/app.libs" && fail "a plain start of the app loads the developer modes"
fi
kill $app 2>/dev/null
wait $app 2>/dev/null
LD_DEBUG=libs "$binary" --demo --menubar-shots "$scratch" >/dev/null 2>"$scratch/dev.libs"
grep -q "calling init: .*libquendledev" "$scratch/dev.libs" || fail "a developer flag does not load the developer modes"

[ $failures -eq 0 ] && echo "layers: all checks passed"
exit $((failures > 0))
