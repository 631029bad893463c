#!/bin/bash
# A busy machine, measured by hand: starts idle processes (2,000 unless a second argument says
# otherwise), then
#  1. times `quendle why` five times (median and fastest);
#  2. runs btop (Debian's, at its fastest interval of 100 ms, under a pseudo-terminal) and, at the
#     same time, the steady-state sample of bench_sampler, and gives each one's processor time per
#     process and pass. btop's passes are counted as if it kept its interval exactly, which can
#     only make its figure smaller.
# Usage: bench/busy_machine.sh BUILD_DIR [PROCESSES]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [PROCESSES]}
count=${2:-2000}
command -v btop >/dev/null || { echo "btop is not installed (apt-get install btop)"; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null || true
    [ -n "${btop_feed:-}" ] && kill "$btop_feed" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
for ((i = 0; i < count; i++)); do sleep 100000 & pids+=($!); done
processes() { local all=(/proc/[0-9]*); echo ${#all[@]}; }
echo "$count extra idle processes, $(processes) in all"

# 1. quendle why
times=()
for run in 1 2 3 4 5; do
    start=$(date +%s.%N)
    HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" "$build/quendle" why >/dev/null
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR]=$1} END {printf "quendle why: median %.3f s, fastest %.3f s of %d runs\n", t[int((NR+1)/2)], t[1], NR}'

# 2. btop and the sampler side by side
mkdir -p "$scratch/config/btop"
printf 'update_ms = 100\nproc_sorting = "cpu lazy"\nshown_boxes = "cpu mem net proc"\n' > "$scratch/config/btop/btop.conf"
sleep 100000 | XDG_CONFIG_HOME="$scratch/config" TERM=xterm-256color \
    script -qfc "stty rows 50 cols 200; exec btop" /dev/null >/dev/null 2>&1 &
btop_feed=$!
sleep 3
btop_pid=$(pgrep -n -x btop)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

before=$(ticks "$btop_pid")
t0=$(date +%s.%N)
sampler=$(QUENDLE_BENCH_PROCESSES=0 timeout 120 "$build/bench_sampler" \
    --benchmark_filter='BM_SampleOverBarePass' --benchmark_repetitions=5 2>/dev/null | grep 'processor time per process' || true)
after=$(ticks "$btop_pid")
t1=$(date +%s.%N)
n=$(processes)
echo "sampler: $sampler"
awk -v a="$before" -v b="$after" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v n="$n" -v pid="$btop_pid" 'BEGIN {
    cpu = (b - a) / hz; wall = t1 - t0; passes = wall * 10
    printf "btop (pid %d): %.2f s of processor time in %.1f s = at most %.1f us per process and pass (%d processes)\n",
           pid, cpu, wall, 1e6 * cpu / passes / n, n }'
