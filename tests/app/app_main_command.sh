#!/usr/bin/env bash
# The main command (scripts/run.sh) as a newcomer meets it, on a ready build and in a fresh
# folder: its help; a scenario it cannot read and one with a misspelt step, each told within
# seconds in the program's own words; two runs in a row that take the logger to the end, the
# second signing in with the client the first one registered; and a run cut short by Ctrl-C on
# the road. After every run nothing it started is still running, its temporary folder is gone
# and nothing but ./kiv-run is in the folder it was started from.
#
# Every check is made and reported; the test fails at the end if any did.
#
#   app_main_command.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
shopt -s extglob
app="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$(mktemp -d)"
folder="$here/folder"
mkdir -p "$folder" "$here/tmp"
# Every process a run starts inherits this from its environment: what still carries it after
# the run is something the run left running.
mark="KIV_RUN_TEST_MARK=$(basename "$here")"
failures=0

left_running() {
  local file pid
  for file in $(grep -l -a -z -x -F "$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${file#/proc/}"; pid="${pid%/environ}"
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-120)"
  done
}
end_left_running() {
  local line
  while read -r line; do kill -CONT "${line%% *}" 2>/dev/null || true; kill -KILL "${line%% *}" 2>/dev/null || true; done \
    < <(left_running)
}
cleanup() {
  end_left_running
  rm -rf "$here"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$(( failures + 1 ))
}

# run NAME LIMIT [ARGS...]: the main command with ARGS in the folder, on the ready executable;
# its output in $here/NAME.out, its exit status in rc and its wall time in took. LIMIT only
# keeps a hung run from holding the test for ever.
run() {
  local name="$1" limit="$2" start="$SECONDS"; shift 2
  rc=0
  (cd "$folder" && env "$mark" KIV_RUN_APP="$app" TMPDIR="$here/tmp" \
     timeout "$limit" bash "$root/scripts/run.sh" "$@") >"$here/$name.out" 2>&1 || rc=$?
  took=$(( SECONDS - start ))
  echo "-- $name: exit status $rc after $took s"
  sed 's/^/   /' "$here/$name.out"
}

# after NAME: nothing of run NAME still running or lying about.
after() {
  local left stray
  for _ in $(seq 15); do
    left="$(left_running)"
    [ -z "$left" ] && break
    sleep 0.2
  done
  if [ -n "$left" ]; then
    fail "$1: still running after the run: $(tr '\n' ';' <<<"$left")"
    end_left_running
  fi
  stray="$(ls -A "$folder" | grep -vx kiv-run || true)"
  [ -z "$stray" ] || fail "$1: left in the folder besides kiv-run: $(tr '\n' ' ' <<<"$stray")"
  rm -rf "${folder:?}/"!(kiv-run) 2>/dev/null || true
  [ -z "$(ls -A "$here/tmp")" ] || fail "$1: its temporary folder was left: $(ls -A "$here/tmp" | tr '\n' ' ')"
  rm -rf "${here:?}/tmp/"*
}
said() { grep -qF -- "$2" "$here/$1.out"; }

echo "== --help: the usage, at once, and nothing built or run"
run help 120 --help
[ "$rc" = 0 ] || fail "--help ended with $rc"
said help "usage: bash scripts/run.sh [SCENARIO-FILE]" || fail "--help printed no usage"
[ "$took" -le 10 ] || fail "--help took $took s"
after help

echo "== a scenario that is not there: named within seconds"
run missing 120 "$here/missing.scenario"
[ "$rc" != 0 ] || fail "a missing scenario ended with 0"
said missing "$here/missing.scenario" || fail "a missing scenario is not named"
[ "$took" -le 20 ] || fail "a missing scenario took $took s to be told"
after missing

echo "== a misspelt step: the program's own words within seconds"
echo "5 plg MK4 101" >"$here/misspelt.scenario"
run misspelt 120 "$here/misspelt.scenario"
[ "$rc" != 0 ] || fail "a misspelt scenario ended with 0"
said misspelt "line 1: unknown step plg" || fail "the program's reason for the misspelt step is not shown"
[ "$took" -le 20 ] || fail "a misspelt scenario took $took s to be told"
after misspelt

# One run to the end: the logger's road with a picture of its last panel.
whole_run() {
  run "$1" 400
  [ "$rc" = 0 ] || fail "$1 ended with $rc"
  said "$1" "09_ProcessComplete (" || fail "$1 did not reach ProcessComplete"
  [ -s "$folder/kiv-run/shots/09_ProcessComplete.png" ] || fail "$1 left no ProcessComplete picture"
  after "$1"
}
echo "== a first run, then a second in the same folder"
whole_run first
whole_run second
clients="$("${KIV_PYTHON3:-python3}" -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["clients"]))' \
  "$folder/kiv-run/cloud/clients.json" 2>/dev/null || echo none)"
[ "$clients" = 1 ] || fail "the stand-in cloud kept $clients registered clients after two runs, not 1"
ls "$folder/kiv-run/cloud/uploads/"*.datx >/dev/null 2>&1 || fail "no uploaded recording kept in kiv-run/cloud/uploads"
[ -s "$folder/kiv-run/cloud/log-rows.json" ] || fail "no log rows kept in kiv-run/cloud/log-rows.json"

echo "== Ctrl-C on the road"
# The picture that says the road is under way must be this run's own.
rm -f "$folder/kiv-run/shots/"*.png
# Job control gives the run a process group of its own that takes SIGINT, as a terminal's
# foreground job does.
set -m
(cd "$folder" && exec env "$mark" KIV_RUN_APP="$app" TMPDIR="$here/tmp" bash "$root/scripts/run.sh") \
  >"$here/interrupted.out" 2>&1 &
job=$!
set +m
for _ in $(seq 600); do
  [ -e "$folder/kiv-run/shots/02_AttemptingToConnect.png" ] && break
  kill -0 "$job" 2>/dev/null || break
  sleep 0.2
done
if [ -e "$folder/kiv-run/shots/02_AttemptingToConnect.png" ]; then
  kill -INT -- "-$job"
  for _ in $(seq 150); do kill -0 "$job" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$job" 2>/dev/null && fail "the run did not end within 30 s of Ctrl-C"
else
  fail "the interrupted run never reached the road"
fi
rc=0; wait "$job" 2>/dev/null || rc=$?
echo "-- interrupted: exit status $rc"
sed 's/^/   /' "$here/interrupted.out"
[ "$rc" != 0 ] || fail "the interrupted run ended with 0"
after interrupted

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
