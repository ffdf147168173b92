#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; exits non-zero on any failure.
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (unless BUILD_DIR says otherwise) and fails on any report; the
# platform's own leaks are suppressed by tests/sanitizer/*.supp.
# JOBS sets the parallel compiles and test runs. The plain suite builds into
# build-test/ at -O0 and without the benchmarks (a faster cold build; the
# program and benchmarks in build/ keep -O2).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake_args=()
if [[ "${SANITIZE:-0}" == 1 ]]; then
  export BUILD_DIR="${BUILD_DIR:-$root/build-asan}"
  cmake_args+=(-DKORVAN_SANITIZE=ON)
  supp="$root/tests/sanitizer"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:strict_init_order=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
else
  export BUILD_DIR="${BUILD_DIR:-$root/build-test}"
  cmake_args+=(-DKORVAN_SANITIZE=OFF -DKORVAN_OPTIMIZE=-O0 -DKORVAN_TEST_CODE_OPTIONS=-O0 -DKORVAN_BUILD_BENCH=OFF)
fi
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" "${cmake_args[@]}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 300
