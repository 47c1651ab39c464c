#!/usr/bin/env bash
# scripts/build.sh started twice on one build folder, as two runs of the main command (or of the
# tests) started from two folders of one unbuilt clone do: the second waits for the first to
# end, saying so, and then builds; the two never configure or build side by side, and both end
# with 0. The script runs in a stand-in tree (a project whose configure and build note when they
# begin and end, and the first of which holds until the test lets it go; a package installer that
# installs nothing), so no real build is needed and no step depends on how fast the machine is.
#
#   build_folder_shared.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"

tree="$here/tree"
notes="$here/notes"
go="$here/go"
mkdir -p "$tree/scripts"
cp "$root/scripts/build.sh" "$tree/scripts/build.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$tree/scripts/install-deps.sh"
# step.sh NAME: a step noted as it begins and ends, which holds until the file $go exists.
printf '#!/bin/sh\necho "$1-begin" >>"%s"\nuntil [ -e "%s" ]; do sleep 0.1; done\necho "$1-end" >>"%s"\n' \
  "$notes" "$go" "$notes" >"$tree/step.sh"
cat >"$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(stand_in NONE)
execute_process(COMMAND sh ${CMAKE_SOURCE_DIR}/step.sh configure)
add_custom_target(slow ALL COMMAND sh ${CMAKE_SOURCE_DIR}/step.sh build)
EOF
begun() { grep -c -- -begin "$notes" 2>/dev/null || true; }

# Two builds into one folder, each from a folder of its own, the second while the first
# configures.
build="$here/build"
mkdir -p "$here/first" "$here/second"
(cd "$here/first" && exec env "$mark" timeout 300 bash "$tree/scripts/build.sh" "$build") >"$here/first.out" 2>&1 &
first=$!
until [ "$(begun)" = 1 ] || ! kill -0 "$first" 2>/dev/null; do sleep 0.1; done
(cd "$here/second" && exec env "$mark" timeout 300 bash "$tree/scripts/build.sh" "$build") >"$here/second.out" 2>&1 &
second=$!
# The second has either said that it waits or stepped in.
until grep -q "waiting" "$here/second.out" || [ "$(begun)" -gt 1 ] || ! kill -0 "$second" 2>/dev/null; do
  sleep 0.1
done
touch "$go"
first_rc=0
wait "$first" || first_rc=$?
second_rc=0
wait "$second" || second_rc=$?
for name in first second; do echo "-- $name"; sed 's/^/   /' "$here/$name.out"; done
echo "-- what the builds did, in order"
sed 's/^/   /' "$notes"

[ "$first_rc" = 0 ] || fail "the first build ended with $first_rc"
[ "$second_rc" = 0 ] || fail "the second build ended with $second_rc"
grep -qF "another build is using $build; waiting for it to end" "$here/second.out" ||
  fail "the second build did not say that it waits for the first"
# Each step ends before the next begins, and each build made both of its steps.
overlap="$(awk '/-begin$/ { if (open) { print; exit } open = 1 } /-end$/ { open = 0 }' "$notes")"
[ -z "$overlap" ] || fail "a build stepped in while the other was at work: $(tr '\n' ' ' <"$notes")"
[ "$(grep -c -- -end "$notes")" = 4 ] || fail "not two whole configures and builds: $(tr '\n' ' ' <"$notes")"
for _ in $(seq 25); do [ -z "$(left_running)" ] && break; sleep 0.2; done
[ -z "$(left_running)" ] || fail "left running: $(left_running | tr '\n' ' ')"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
