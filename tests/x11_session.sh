# Sourced by the scripts that run Quendle on an X server (through `xvfb-run -a`): the scratch home
# of scratch_home.sh, the xcb platform, and small helpers. Expects `set -uo pipefail` and the path
# of quendle in $1.
quendle=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/scratch_home.sh"
export QT_QPA_PLATFORM=xcb

# Waits (up to 30 s) for a condition given as a command (run afresh each time).
wait_for() { for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done; return 1; }
