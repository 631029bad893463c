#!/bin/bash
# A busy machine, measured by hand: starts idle processes (2,000 unless a second argument says
# otherwise), then
#  1. times `quendle why` five times (median and fastest);
#  2. runs btop (Debian's, at its fastest interval of 100 ms, under a pseudo-terminal) and, at the
#     same time, the steady-state sample of bench_sampler, and gives each one's processor time per
#     process and pass. btop falls behind its interval on a busy machine, so its passes are counted
#     from what it reads: its read calls (syscr of /proc/PID/io) divided by the read calls of one
#     pass, which a second btop at a 2-second interval shows as bursts, one a pass.
# Usage: bench/busy_machine.sh BUILD_DIR [PROCESSES]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [PROCESSES]}
count=${2:-2000}
command -v btop >/dev/null || { echo "btop is not installed (apt-get install btop)"; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
    [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null || true
    [ -n "${btop_pid:-}" ] && kill "$btop_pid" 2>/dev/null || true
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
start_btop() {  # interval in ms; sets btop_pid and btop_feed
    mkdir -p "$scratch/config/btop"
    printf 'update_ms = %d\nproc_sorting = "cpu lazy"\nshown_boxes = "cpu mem net proc"\n' "$1" \
        > "$scratch/config/btop/btop.conf"
    # Its input: a pipe this shell holds open, which never ends and never says anything.
    [ -p "$scratch/feed" ] || { mkfifo "$scratch/feed"; exec 9<>"$scratch/feed"; }
    XDG_CONFIG_HOME="$scratch/config" TERM=xterm-256color \
        script -qfc "stty rows 50 cols 200; exec btop" /dev/null <&9 >/dev/null 2>&1 &
    btop_feed=$!
    sleep 3
    btop_pid=$(pgrep -n -x -P "$btop_feed" btop)  # the btop script runs, not another one
}
stop_btop() {
    kill "$btop_pid" 2>/dev/null || true
    wait "$btop_feed" 2>/dev/null || true
    btop_pid=
    btop_feed=
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
reads() { awk '/^syscr:/ {print $2}' "/proc/$1/io"; }
hz=$(getconf CLK_TCK)

start_btop 100
before=$(ticks "$btop_pid")
reads_before=$(reads "$btop_pid")
t0=$(date +%s.%N)
sampler=$(QUENDLE_BENCH_PROCESSES=0 timeout 120 "$build/bench_sampler" \
    --benchmark_filter='BM_SampleOverBarePass' --benchmark_repetitions=5 2>/dev/null |
    grep -E '^steady-state sample / bare pass|processor time per process' || true)
after=$(ticks "$btop_pid")
reads_after=$(reads "$btop_pid")
t1=$(date +%s.%N)
n=$(processes)
fast_pid=$btop_pid
stop_btop

# The read calls of one btop pass: a btop at a 2-second interval, its read calls polled every
# 50 ms for 15 s; the calls between two quiet stretches are one pass, the median of them is taken.
start_btop 2000
per_pass=$(for _ in $(seq 300); do reads "$btop_pid"; sleep 0.05; done | awk '
    NR > 1 { d = $1 - last; if (d > 0) { burst += d; quiet = 0 } else if (burst > 0 && ++quiet >= 4) { print burst; burst = 0 } }
    { last = $1 }' | sort -n | awk '{ b[NR] = $1 } END { print NR ? b[int((NR + 1) / 2)] : 0 }')
stop_btop

echo "$sampler"
awk -v a="$before" -v b="$after" -v ra="$reads_before" -v rb="$reads_after" -v per="$per_pass" -v hz="$hz" \
    -v t0="$t0" -v t1="$t1" -v n="$n" -v pid="$fast_pid" 'BEGIN {
    cpu = (b - a) / hz; wall = t1 - t0; passes = per > 0 ? (rb - ra) / per : wall * 10
    printf "btop (pid %d): %.2f s of processor time in %.1f s, %.0f passes (%d read calls, %d a pass; %.1f passes a second) = %.1f us per process and pass (%d processes)\n",
           pid, cpu, wall, passes, rb - ra, per, passes / wall, 1e6 * cpu / passes / n, n }'
