#!/usr/bin/env bash
# Runs every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any sanitizer report fails its test. Benchmarks are built but not run.
#
# KIV_TEST_ONCE=1 (CI: a fresh clone whose build is thrown away after the run) builds what the
# tests and the fuzzing run, and builds it the quickest way: each target's sources compiled in
# batches (cmake/UnityBuild.cmake) with line tables for debug information, which is all the
# sanitizers' reports need. The benchmarks are left to the build of every other run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_TEST_BUILD_DIR:-$root/build/asan}"
once=()
if [ "${KIV_TEST_ONCE:-}" = 1 ]; then
  once=(-DKIV_UNITY_BUILD=ON -DKIV_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only)
  export KIV_BUILD_TARGET=kiv_tested
fi
CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build" -DKIV_SANITIZE=ON -DKIV_BUILD_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=Debug "${once[@]}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QTWEBENGINE_DISABLE_SANDBOX=1
XDG_RUNTIME_DIR="$(mktemp -d)"; export XDG_RUNTIME_DIR; chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
cd "$build"
# Four slots a core: a test that computes takes four, one that mostly waits one (cmake/KivTarget.cmake).
ctest --output-on-failure -j"$(( 4 * $(nproc) ))" --timeout 600
# Bounded fuzzing runs, when the fuzz targets were built.
if [ -x "$root/scripts/fuzz.sh" ]; then bash "$root/scripts/fuzz.sh" "$build"; fi
