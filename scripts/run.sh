#!/usr/bin/env bash
# Installs what is missing, builds the program (not its tests or benchmarks) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
TARGET=korvan "$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/src/korvan" "$@"
