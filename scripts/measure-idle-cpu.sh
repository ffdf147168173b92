#!/usr/bin/env bash
# Share of one core a signed-in window uses at rest: starts the idle-window
# bench, waits until it has signed in and settled, then reads its CPU time
# from /proc/<pid>/stat over a fixed span.
#   scripts/measure-idle-cpu.sh [BENCH] [SECONDS] [-- bench options]
# e.g. scripts/measure-idle-cpu.sh build/bench/bench_idle_window 10 -- --modern
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/bench/bench_idle_window}"
span="${2:-10}"
shift $(( $# > 2 ? 2 : $# ))
[ "${1:-}" = "--" ] && shift
settle=3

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

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz="$(getconf CLK_TCK)"
start_ticks="$(ticks)"; start_ns="$(date +%s%N)"
sleep "$span"
end_ticks="$(ticks)"; end_ns="$(date +%s%N)"
awk -v t="$((end_ticks - start_ticks))" -v hz="$hz" -v ns="$((end_ns - start_ns))" \
    'BEGIN { printf "%.2f %% of a core (%d ticks at %d Hz over %.1f s)\n", 100 * t / hz / (ns / 1e9), t, hz, ns / 1e9 }'
