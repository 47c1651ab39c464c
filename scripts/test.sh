#!/usr/bin/env bash
# Runs every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any sanitizer report fails its test. Benchmarks are built but not run.
#
# KIV_TEST_ONCE=1 (CI: a fresh clone whose build is thrown away after the run) builds without
# ccache, whose cache such a run finds empty, and without debug information: a sanitizer's report
# then names each function of its stack, and UndefinedBehaviorSanitizer still its source line.
# A failure is looked into on a build of this script without it, which has them all.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_TEST_BUILD_DIR:-$root/build/asan}"
options=(-DKIV_SANITIZE=ON -DKIV_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug)
runtime_dir="" temp_dir=""
cleanup() {
  if [ -n "$runtime_dir" ]; then rm -rf "$runtime_dir"; fi
  if [ -n "$temp_dir" ]; then rm -rf "$temp_dir"; fi
}
trap cleanup EXIT
compilers=(CC=clang CXX=clang++)
if [ "${KIV_TEST_ONCE:-}" = 1 ]; then
  options+=(-DKIV_CCACHE=OFF -DCMAKE_CXX_FLAGS_DEBUG=)
fi
env "${compilers[@]}" bash "$root/scripts/build.sh" "$build" "${options[@]}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QTWEBENGINE_DISABLE_SANDBOX=1
runtime_dir="$(mktemp -d)"; chmod 700 "$runtime_dir"; export XDG_RUNTIME_DIR="$runtime_dir"
# The tests' temporary files go to memory-backed storage where the machine has it: many of them
# write recordings, logs and databases and wait on the disk for each, which is not what they test.
# A folder of the run's own, cleared with it.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  temp_dir="$(mktemp -d /dev/shm/kiv-test-XXXXXX)"; export TMPDIR="$temp_dir"
fi
cd "$build"
# Four slots a core: a test that computes takes four, one that mostly waits one (cmake/KivTarget.cmake).
ctest --output-on-failure -j"$(( 4 * $(nproc) ))" --timeout 600
# Bounded fuzzing runs, when the fuzz targets were built.
if [ -x "$root/scripts/fuzz.sh" ]; then bash "$root/scripts/fuzz.sh" "$build"; fi
