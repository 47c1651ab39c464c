#!/usr/bin/env bash
# The main command (scripts/run.sh) as a newcomer meets it, on a ready build and in a fresh
# folder: its help; a scenario it cannot read and one with a misspelt step, each told within
# seconds in the program's own words; a run that takes the logger to the end, while a second
# run started in the same folder refuses at once and touches nothing of it; a run of two loggers
# in turn, signing in with the client the first run registered, that follows both roads to the
# end; an mK3, whose road ends on the error panel, photographed and its words told within
# seconds; and a run cut short by Ctrl-C on the road. After every run nothing it started is still
# running, its temporary folder is gone, nothing but ./kiv-run is in the folder it was started
# from, and the pictures in ./kiv-run/shots are exactly those the run listed.
#
# Every check is made and reported; the test fails at the end if any did.
#
#   app_main_command.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
shopt -s extglob
app="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
folder="$here/folder"
mkdir -p "$folder" "$here/tmp"
# What is left running, each with the start of its command line, for the report.
left_running_described() {
  local pid
  for pid in $(left_running); do
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-120)"
  done
}

# run NAME LIMIT [ARGS...]: the main command with ARGS in the folder, on the ready executable;
# its output in $here/NAME.out, its exit status in rc and its wall time in took. LIMIT only
# keeps a hung run from holding the test for ever. start_run and end_run do the same with the
# run in the background meanwhile (its process in run_job).
start_run() {
  local name="$1" limit="$2"; shift 2
  run_start="$SECONDS"
  (cd "$folder" && exec env "$mark" KIV_RUN_APP="$app" TMPDIR="$here/tmp" \
     timeout "$limit" bash "$root/scripts/run.sh" "$@") >"$here/$name.out" 2>&1 &
  run_job=$!
}
end_run() {
  rc=0
  wait "$run_job" || rc=$?
  took=$(( SECONDS - run_start ))
  run_end_time="$(date +%s.%N)"
  echo "-- $1: exit status $rc after $took s"
  sed 's/^/   /' "$here/$1.out"
}
run() { start_run "$@"; end_run "$1"; }

# after NAME: nothing of run NAME still running or lying about.
after() {
  local left stray
  for _ in $(seq 15); do
    left="$(left_running_described)"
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
# The pictures in kiv-run/shots, and those that run NAME listed ("  NAME (PATH)"), one a line.
pictures() { find "$folder/kiv-run/shots" -name '*.png' 2>/dev/null | sort; }
# Waits up to 2 min for the first picture in kiv-run/shots while the run JOB goes on; fails when
# there is none.
first_picture() {
  for _ in $(seq 600); do
    [ -n "$(pictures)" ] && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$(pictures)" ]
}
listed() { sed -n 's/^  [^ ]* (\(\/.*\.png\))$/\1/p' "$here/$1.out" | sort -u; }
# Run NAME left in kiv-run/shots every picture it listed, and no other.
pictures_as_listed() {
  local unlisted gone
  unlisted="$(comm -23 <(pictures) <(listed "$1"))"
  gone="$(comm -13 <(pictures) <(listed "$1"))"
  [ -z "$unlisted" ] || fail "$1 left pictures it did not list: $(tr '\n' ' ' <<<"$unlisted")"
  [ -z "$gone" ] || fail "pictures that $1 listed are not there: $(tr '\n' ' ' <<<"$gone")"
}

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

# whole_run NAME SERIAL...: run NAME has ended with 0, with a picture of ProcessComplete for the
# road of each logger SERIAL.
whole_run() {
  local name="$1" serial; shift
  [ "$rc" = 0 ] || fail "$name ended with $rc"
  for serial in "$@"; do
    compgen -G "$folder/kiv-run/shots/$serial/*_ProcessComplete.png" >/dev/null ||
      fail "$name left no ProcessComplete picture of the road of $serial"
  done
  pictures_as_listed "$name"
  after "$name"
}
echo "== a first run, and meanwhile a second in the same folder, which refuses at once"
start_run first 400
first_job="$run_job" first_start="$run_start"
if first_picture "$first_job"; then
  before="$(pictures)"
  run busy 120
  [ "$rc" != 0 ] || fail "a second run in a busy folder ended with 0"
  [ "$took" -le 10 ] || fail "a second run in a busy folder took $took s to refuse"
  said busy "another run is using $folder/kiv-run" || fail "a second run in a busy folder did not say why it refused"
  [ -z "$(comm -23 <(echo "$before") <(pictures))" ] || fail "a second run removed pictures of the first"
else
  fail "the first run never took a picture"
fi
run_job="$first_job" run_start="$first_start"
end_run first
whole_run first 101

echo "== two loggers in turn, each plugged in once the road before has ended"
cat >"$here/two.scenario" <<'SCENARIO'
5      plug    MK4 101
ended  unplug  101
ended  plug    Micro 102
ended  unplug  102
SCENARIO
run second 600 "$here/two.scenario"
whole_run second 101 102
clients="$("${KIV_PYTHON3:-python3}" -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["clients"]))' \
  "$folder/kiv-run/cloud/clients.json" 2>/dev/null || echo none)"
[ "$clients" = 1 ] || fail "the stand-in cloud kept $clients registered clients after two runs, not 1"
ls "$folder/kiv-run/cloud/uploads/"*.datx >/dev/null 2>&1 || fail "no uploaded recording kept in kiv-run/cloud/uploads"
[ -s "$folder/kiv-run/cloud/log-rows.json" ] || fail "no log rows kept in kiv-run/cloud/log-rows.json"

echo "== an mK3: its road ends on the error panel, photographed, and its words are told"
echo "3 plug mK3 103" >"$here/mk3.scenario"
run mk3 300 "$here/mk3.scenario"
[ "$rc" = 1 ] || fail "the mK3 run ended with $rc, not 1"
said mk3 "connection failed / please try again" || fail "the mK3 run did not tell the window's words"
compgen -G "$folder/kiv-run/shots/103/*_DeviceError.png" >/dev/null ||
  fail "the mK3 run left no picture of the error panel"
log="$(ls "$folder/kiv-run/home/.local/share/KIV Technologies Ltd/KIVcommon/logs/"KIVtransfer.g3log.*.log 2>/dev/null | sed -n 1p || true)"
connecting="$(awk -F'\t' '$3 ~ /^  Showing panel [0-9]+: AttemptingToConnectPanel$/ { print $1; exit }' "$log" 2>/dev/null)"
if [ -n "$connecting" ]; then
  day="${connecting:0:10}"
  after_connecting="$(awk -v a="$(date -d "${day//\//-} ${connecting:11:8}" +%s)" -v b="$run_end_time" \
    'BEGIN { printf "%d", b - a }')"
  [ "$after_connecting" -le 20 ] || fail "the mK3 run ended $after_connecting s after \"Connecting\", not within 20 s"
else
  fail "the mK3 run's log shows no \"Connecting\" panel"
fi
pictures_as_listed mk3
after mk3

echo "== Ctrl-C on the road"
# The picture that says the road is under way must be this run's own.
rm -rf "$folder/kiv-run/shots"
# Job control gives the run a process group of its own that takes SIGINT, as a terminal's
# foreground job does.
set -m
(cd "$folder" && exec env "$mark" KIV_RUN_APP="$app" TMPDIR="$here/tmp" bash "$root/scripts/run.sh") \
  >"$here/interrupted.out" 2>&1 &
job=$!
set +m
if first_picture "$job"; then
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
pictures_as_listed interrupted
after interrupted

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
