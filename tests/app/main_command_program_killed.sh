#!/usr/bin/env bash
# The main command (scripts/run.sh) with its program killed under it, on a copy of the program
# kept outside its build: the command tells of the end in its own words, without the shell's
# "Killed" or "No such process", ends within seconds and leaves nothing running.
#
#   main_command_program_killed.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
said() { grep -qF -- "$2" "$1"; }
mkdir -p "$here/kept" "$here/folder" "$here/tmp"
ln "$app" "$here/kept/KIVtransfer" 2>/dev/null || cp "$app" "$here/kept/KIVtransfer"

echo "== the program killed under the main command"
(
  unset DISPLAY
  cd "$here/folder"
  exec env "$mark" KIV_RUN_APP="$here/kept/KIVtransfer" TMPDIR="$here/tmp" timeout 300 \
    bash "$root/scripts/run.sh"
) >"$here/killed.out" 2>&1 &
job=$!
for _ in $(seq 600); do
  said "$here/killed.out" "is up on the private display" && break
  kill -0 "$job" 2>/dev/null || break
  sleep 0.1
done
killed=""
for pid in $(left_running); do
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$here/kept/KIVtransfer")" ]; then
    kill -KILL "$pid" && killed="$pid"
  fi
done
[ -n "$killed" ] || fail "the program never came up to be killed"
for _ in $(seq 300); do kill -0 "$job" 2>/dev/null || break; sleep 0.1; done
kill -0 "$job" 2>/dev/null && fail "the main command did not end within 30 s of the program's end"
rc=0; wait "$job" || rc=$?
echo "-- killed: exit status $rc"
sed 's/^/   /' "$here/killed.out"
[ "$rc" != 0 ] || fail "the main command ended with 0 when its program was killed"
! grep -q "No such process" "$here/killed.out" || fail "the shell's \"No such process\" was shown"
! grep -q "Killed" "$here/killed.out" || fail "the shell's \"Killed\" notice was shown"
for _ in $(seq 25); do [ -z "$(left_running)" ] && break; sleep 0.2; done
[ -z "$(left_running)" ] || fail "the main command left running: $(left_running | tr '\n' ' ')"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
