#!/usr/bin/env bash
# Share of one core a signed-in window uses at rest: starts the idle-window
# bench, waits until it has signed in and settled, then reads its CPU time
# over a fixed span from /proc: the scheduler's own run time of every thread
# (/proc/<pid>/task/*/schedstat, in nanoseconds) and, for comparison, the
# tick-sampled user and system time of /proc/<pid>/stat, which on a busy or
# virtual machine over-counts a process that wakes briefly many times a second.
#   scripts/measure-idle-cpu.sh [BENCH] [SECONDS] [-- bench options]
# e.g. scripts/measure-idle-cpu.sh build/bench/bench_idle_window 10 -- --modern
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/bench/bench_idle_window}"
span="${2:-10}"
shift $(( $# > 2 ? 2 : $# ))
[ "${1:-}" = "--" ] && shift
settle=5

out="$(mktemp)"
trap 'kill "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench" "$@" >"$out" 2>/dev/null &
pid=$!
for _ in $(seq 1 300); do
    grep -q signed-in "$out" && break
    kill -0 "$pid" 2>/dev/null || { echo "bench ended before signing in" >&2; exit 1; }
    sleep 0.1
done
grep -q signed-in "$out" || { echo "bench did not sign in" >&2; exit 1; }
sleep "$settle"

# The fields after the command name, which may hold blanks: 12 and 13 are utime and stime.
ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }
runtime() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d", ns}'; }
hz="$(getconf CLK_TCK)"
start_ticks="$(ticks)"; start_run="$(runtime)"; start_ns="$(date +%s%N)"
sleep "$span"
end_ticks="$(ticks)"; end_run="$(runtime)"; end_ns="$(date +%s%N)"
awk -v run="$((end_run - start_run))" -v t="$((end_ticks - start_ticks))" -v hz="$hz" -v ns="$((end_ns - start_ns))" \
    'BEGIN { printf "%.2f %% of a core (run time %.1f ms over %.1f s; tick-sampled: %.2f %%)\n", 100 * run / ns, run / 1e6, ns / 1e9, 100 * t / hz / (ns / 1e9) }'
