#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (QUENDLE_SANITIZE_BUILD_DIR moves it) and runs the whole test suite there.
#   tests/sanitize.sh [CTEST ARGUMENTS...]
# Needs the packages `./quendle.sh` installs (CI runs `./quendle.sh build` first).
# Any report fails the run, whichever process printed it and whenever: a child whose exit status
# no test reads, a report printed while a process exits (a static destructor, LeakSanitizer).
# Every report goes to a file in build-asan/sanitizer-logs/, and the run fails when one exists.
# Every test runs, the X server tests, the minute-long refresh timing and the MCP client test
# included; only the benchmarks are not built (their figures would mean nothing under a sanitizer).
set -uo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
build="${QUENDLE_SANITIZE_BUILD_DIR:-$here/build-asan}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDLE_SANITIZE=ON >/dev/null || exit 1
cmake --build "$build" || exit 1
for f in tests/*.setup.sh; do [ -e "$f" ] && { bash "$f" "$build" || exit 1; }; done

logs="$build/sanitizer-logs"
rm -rf "$logs" && mkdir -p "$logs"
# halt_on_error: the first report ends the process (UBSan's checks are also built without recovery).
# log_path, log_exe_name: each report in its own file, named by the program and its process id;
#   the options are common to the three sanitizers, so they are given alike to each.
# print_suppressions=0: the leaks suppressed by lsan.supp print nothing (their count would be a file).
common="log_path=$logs/report:log_exe_name=1:print_suppressions=0"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:$common"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:$common"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:$common"

(cd "$build" && ctest --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@")
status=$?

shopt -s nullglob
reports=("$logs"/*)
if [ ${#reports[@]} -gt 0 ]; then
  for r in "${reports[@]}"; do
    echo "=== sanitizer report: $(basename "$r")"
    cat "$r"
  done
  echo "${#reports[@]} sanitizer report(s) in $logs"
  status=1
fi
exit $status
