#!/usr/bin/env bash
# The main command (scripts/run.sh) on a machine whose every core is busy (three endless loops a
# core), twice in one folder: each run photographs every panel of the default scenario's road,
# the Download panel with its progress bar among them, and passes none by.
#
#   main_command_busy.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
# shellcheck source=lib/main_command.sh
source "$(dirname "$0")/lib/main_command.sh"

loops=()
stop_loops() { [ "${#loops[@]}" = 0 ] || kill "${loops[@]}" 2>/dev/null || true; }
trap 'stop_loops; cleanup' EXIT
for _ in $(seq $(( 3 * $(nproc) ))); do
  sh -c 'while :; do :; done' &
  loops+=($!)
done

for name in first second; do
  echo "== the $name run, every core busy"
  run "$name" 900
  [ "$rc" = 0 ] || fail "the $name run ended with $rc"
  road_pictures "$name" 101
  ! said "$name" "passed by" || fail "the $name run passed panels by"
  after "$name"
done
stop_loops

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
