#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR for a bounded time and fails on a crash.
#   scripts/fuzz.sh BUILD_DIR
# Each target starts from a seed corpus written by its *_seeds program. The total time
# (KIV_FUZZ_SECONDS, 60 by default) is shared out among the targets. Inputs may grow to
# KIV_FUZZ_MAX_LEN bytes (64 KiB by default), from the start rather than a little at a time,
# so that seeds of many ".cwa" blocks are mutated whole. Crash inputs are kept as
# BUILD_DIR/fuzz/crash-<target>-*.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
fuzz_dir="$(cd "$1" && pwd)/fuzz"
total_seconds="${KIV_FUZZ_SECONDS:-60}"
max_len="${KIV_FUZZ_MAX_LEN:-65536}"

targets=()
if [ -d "$fuzz_dir" ]; then
  while IFS= read -r t; do targets+=("$t"); done < <(find "$fuzz_dir" -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in $fuzz_dir (configure with clang and -DKIV_BUILD_FUZZ=ON)"
  exit 0
fi
# The targets write their inputs as files; memory-backed storage keeps that cheap.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
seconds_each=$(( total_seconds / ${#targets[@]} ))
[ "$seconds_each" -ge 1 ] || seconds_each=1

status=0
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  corpus="$fuzz_dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="$fuzz_dir/${name%_fuzzer}_seeds"
  if [ -x "$seeds" ]; then "$seeds" "$corpus"; fi
  log="$fuzz_dir/$name.log"
  echo "fuzz: $name for ${seconds_each}s"
  if "$target" -max_total_time="$seconds_each" -max_len="$max_len" -len_control=0 -print_final_stats=1 \
       -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$fuzz_dir/crash-$name-" "$corpus" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    echo "fuzz: $name passed, ${runs:-?} executions"
  else
    echo "fuzz: $name FAILED, see $log" >&2
    tail -n 60 "$log" >&2
    status=1
  fi
done
exit $status
