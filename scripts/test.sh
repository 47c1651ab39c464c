#!/usr/bin/env bash
# Runs every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any sanitizer report fails its test. Benchmarks are built but not run.
#
# KIV_TEST_ONCE=1 (CI: a fresh clone whose build is thrown away after the run) builds every
# program the quickest way: each target's sources compiled in batches (cmake/UnityBuild.cmake)
# with line tables for debug information, which is all the sanitizers' reports need. A source
# of a batch may lean on what an earlier one included, which no other build would take: every
# source is then also compiled on its own, as the test build without KIV_TEST_ONCE compiles it
# (ccache serves what such a build on this machine compiled before), in DIR-each-source, where
# nothing is linked (KIV_COMPILE_CHECK). Both before the tests run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_TEST_BUILD_DIR:-$root/build/asan}"
options=(-DKIV_SANITIZE=ON -DKIV_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug)
once=()
if [ "${KIV_TEST_ONCE:-}" = 1 ]; then
  once=(-DKIV_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only)
fi
CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build" "${options[@]}" "${once[@]}"
if [ "${KIV_TEST_ONCE:-}" = 1 ]; then
  CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build-each-source" "${options[@]}" -DKIV_COMPILE_CHECK=ON
fi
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
