# Sourced by the scripts that run Quendle on an X server (through `xvfb-run -a`): a scratch home
# with private runtime, data and config folders, processes in `pids` ended and the scratch
# removed on exit, and small helpers. Expects `set -uo pipefail` and the path of quendle in $1.
quendle=$(realpath "$1")
scratch=$(mktemp -d)
export XDG_RUNTIME_DIR=$scratch/run XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config HOME=$scratch/home
mkdir -m 700 "$XDG_RUNTIME_DIR" && mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME"
export QT_QPA_PLATFORM=xcb
failures=0
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits (up to 30 s) for a condition given as a command (run afresh each time).
wait_for() { for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done; return 1; }
