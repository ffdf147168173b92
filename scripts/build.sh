#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info unless BUILD_TYPE says otherwise;
# JOBS sets the number of parallel compiles; TARGET builds one target and what it needs, the
# whole tree when unset).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" ${TARGET:+--target "$TARGET"}
