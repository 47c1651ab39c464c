#!/usr/bin/env bash
# Runs every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Any sanitizer report fails its test. Benchmarks are built but not run.
#
# KIV_TEST_ONCE=1 (CI: a fresh clone whose build is thrown away after the run) builds every
# program the quickest way: each target's sources compiled in batches (cmake/UnityBuild.cmake)
# with line tables for debug information, which is all the sanitizers' reports need. A source
# of a batch may lean on what an earlier one included, which no other build would take: every
# source that the batched build does not compile on its own (compiled apart, or first in its
# batch) is then also compiled on its own, with the flags of the test build, parsed and checked
# but making no code, in DIR-each-source, where nothing is linked (KIV_COMPILE_CHECK). That check
# runs beside the build, the tests and the fuzzing, at the lowest priority, so that it takes
# the time they leave unused, and what is left of it then at the usual one; the run fails when
# it fails, after the tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_TEST_BUILD_DIR:-$root/build/asan}"
options=(-DKIV_SANITIZE=ON -DKIV_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug)
check_pid="" runtime_dir="" temp_dir=""
cleanup() {
  if [ -n "$check_pid" ]; then kill -- -"$check_pid" 2>/dev/null || true; fi
  if [ -n "$runtime_dir" ]; then rm -rf "$runtime_dir"; fi
  if [ -n "$temp_dir" ]; then rm -rf "$temp_dir"; fi
}
trap cleanup EXIT
compilers=(CC=clang CXX=clang++)
if [ "${KIV_TEST_ONCE:-}" = 1 ]; then
  once=(-DKIV_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only)
  check="$build-each-source"
  # Both configured first: the check reads which sources the batched build compiles alone.
  env "${compilers[@]}" KIV_BUILD_STEP=configure bash "$root/scripts/build.sh" "$build" "${options[@]}" "${once[@]}"
  env "${compilers[@]}" KIV_BUILD_STEP=configure bash "$root/scripts/build.sh" "$check" "${options[@]}" -DKIV_COMPILE_CHECK=ON \
    -DKIV_COMPILE_CHECK_BATCHED="$build"
  # A process group of its own, so that all it started ends with it when the run stops early
  # (in this session: a session of its own would be weighed against this one as an equal).
  set -m
  env "${compilers[@]}" KIV_BUILD_STEP=build nice -n 19 bash "$root/scripts/build.sh" "$check" \
    </dev/null >"$check/check.log" 2>&1 &
  check_pid=$!
  set +m
  env "${compilers[@]}" KIV_BUILD_STEP=build bash "$root/scripts/build.sh" "$build"
else
  env "${compilers[@]}" bash "$root/scripts/build.sh" "$build" "${options[@]}"
fi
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
# What is left of the compile check runs at the usual priority from here: at the lowest, other work
# on a busy machine would hold it up. It goes on beside the fuzzing, which runs for a time of its
# own on one core. (Ninja stops on the signal and goes on from there, with every source checked
# before left as checked.)
check_status=0
if [ -n "$check_pid" ]; then
  if kill -0 "$check_pid" 2>/dev/null; then
    kill -- -"$check_pid" 2>/dev/null || true
    wait "$check_pid" || true
    set -m
    env "${compilers[@]}" KIV_BUILD_STEP=build bash "$root/scripts/build.sh" "$check" </dev/null >>"$check/check.log" 2>&1 &
    check_pid=$!
    set +m
  fi
fi
# Bounded fuzzing runs, when the fuzz targets were built.
if [ -x "$root/scripts/fuzz.sh" ]; then bash "$root/scripts/fuzz.sh" "$build"; fi
if [ -n "$check_pid" ]; then
  wait "$check_pid" || check_status=$?
  check_pid=""
  if [ "$check_status" -ne 0 ]; then
    cat "$check/check.log" >&2
    echo "test: a source does not compile on its own (above; $check/check.log)" >&2
    exit 1
  fi
  echo "test: every source compiles on its own ($check/check.log)"
fi
