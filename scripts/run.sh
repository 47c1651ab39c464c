#!/usr/bin/env bash
# The main command: builds KIVtransfer and runs it against the stand-in cloud on 127.0.0.1 and
# the emulated USB bus, where scripts/one-logger.scenario (or the file given) plugs a logger in
# a few seconds after start. Everything a run keeps is in ./kiv-run: the program's folders,
# settings and log in home/, what the stand-in cloud keeps between runs (the client it registered,
# the uploads and log rows it took) in cloud/, and the screenshots in shots/. So any number of
# runs in one folder sign in with the client the first one registered.
#
# With a display the program runs there until "Quit" in its tray menu. Without one it runs
# under a private X server with a tray host, follows the road of every logger the scenario plugs
# in, in turn, panel by panel, saves a screenshot of each in ./kiv-run/shots/SERIAL, and quits
# once the scenario has no step left and the last road has ended. However the run ends, it ends
# what it started and removes its temporary folder. One run at a time uses ./kiv-run.
#
#   bash scripts/run.sh [SCENARIO-FILE]
#   KIV_RUN_APP=BUILD/transfer/KIVtransfer bash scripts/run.sh ...   that ready program, no build
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
  cat <<EOF
usage: bash scripts/run.sh [SCENARIO-FILE]

Builds KIVtransfer (Release, in build/release, or in KIV_BUILD_DIR) and runs it against a
stand-in of the cloud, with the emulated loggers that SCENARIO-FILE plugs in (by default
scripts/one-logger.scenario: one MK4 logger, 5 s after start, pulled out once its road has
ended). The run keeps everything in ./kiv-run, one run at a time. KIV_RUN_APP=PATH runs that
ready KIVtransfer executable and builds nothing.

Without a display it follows the road of each logger in turn, with a picture of each panel in
./kiv-run/shots/SERIAL, and ends once the scenario has no step left and the last road has
ended: with 0 when every road came to ProcessCompletePanel, else 1.

A scenario has one step a line, '#' starting a comment:
  5      plug    MK4 101 2h    5 s after start, an MK4 with serial 101 holding a 2-hour recording
  95     unplug  101           95 s after start, pulled out
  ended  unplug  101           once the road of the logger plugged in last has ended
  when /tmp/done  unplug 101   once the file /tmp/done exists
Steps given "ended" or "when FILE" come after the timed ones, in the order written; with a
display, a road has ended once its last panel has been on screen for 5 s. Families: Micro, MK4,
MK4Plus, mK3, LapTAC, ROQ; serials 0-65535; recordings up to 336h (2h when left out).
EOF
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) echo "run: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then echo "run: one scenario file at most" >&2; usage >&2; exit 2; fi
scenario="${1:-$root/scripts/one-logger.scenario}"
# Told before a build that may take minutes; what the file says, the program itself checks.
if [ ! -f "$scenario" ] || [ ! -r "$scenario" ]; then
  echo "run: cannot read the scenario $scenario" >&2
  exit 2
fi
scenario="$(realpath "$scenario")"
out="$(pwd)/kiv-run"
# One run at a time in a folder: another would take the program's single place and clear the
# pictures this one lists. The lock goes with this shell and whatever it started.
mkdir -p "$out"
exec {run_lock}>>"$out/run.lock"
if ! flock -n "$run_lock"; then
  echo "run: another run is using $out; wait for it to end, or run in another folder" >&2
  exit 1
fi

if [ -n "${KIV_RUN_APP:-}" ]; then
  app="$KIV_RUN_APP"
  [ -x "$app" ] || { echo "run: KIV_RUN_APP names no executable program: $app" >&2; exit 2; }
  build="$(dirname "$(dirname "$app")")"
else
  build="${KIV_BUILD_DIR:-$root/build/release}"
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF
  app="$build/transfer/KIVtransfer"
fi
source "$root/scripts/lib/desktop.sh"
source "$root/scripts/lib/roads.sh"
desktop_use_build "$build"

work=""
app_pid=""
cleanup() {
  local rc=$?
  # A second Ctrl-C must not cut the cleaning short.
  trap '' INT TERM
  set +e
  # Only while it is still the program this run started: its id may be another's once it ended.
  if [ -n "$app_pid" ] && desktop_own "$app_pid"; then
    # Held still for a shot when the run was interrupted: it must run again to end.
    kill -CONT "$app_pid" 2>/dev/null
    kill "$app_pid" 2>/dev/null
    for _ in $(seq 50); do desktop_own "$app_pid" || break; sleep 0.1; done
    desktop_own "$app_pid" && kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  [ -z "${app_waiter:-}" ] || wait "$app_waiter" 2>/dev/null
  desktop_stop
  [ -z "$work" ] || rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
# The EXIT trap runs on these too.
trap 'exit 130' INT
trap 'exit 143' TERM
work="$(mktemp -d)"

# The program has ended (or never showed its window): its own words say why.
app_report_end() {
  local status=0
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "run: KIVtransfer is still running; what it said on standard error:" >&2
  else
    app_wait
    status="$app_status"
    app_pid=""
    echo "run: KIVtransfer ended with exit status $status; what it said on standard error:" >&2
  fi
  tail -n 40 "$work/app.err" >&2
}

# A picture left from an earlier run would stand for a panel this run missed.
rm -rf "$out/shots"
mkdir -p "$out/shots" "$work/road-ends"

headless=""
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  desktop_start "$work"
fi
cloud_start "$work" "$out/cloud"
app_environment "$out"
export KIV_EMULATION_SCENARIO="$scenario" KIV_EMULATION_ROAD_ENDS="$work/road-ends"
echo "run: the stand-in cloud at $KIV_CLOUD_BASE_URL; the scenario $scenario"

results() {
  local log
  log="$(app_log_file)" || log=""
  if [ -n "$log" ]; then
    echo "run: the program's log is $log"
  else
    echo "run: the program wrote no log"
  fi
  echo "run: what the stand-in cloud took: the recordings in $out/cloud/uploads, the log rows in $out/cloud/log-rows.json"
}

if [ -z "$headless" ]; then
  # In the background, so that a signal to this script ends the program too (cleanup).
  app_launch "$work" "$app" shown
  # Steps waiting for a road to end are told once its last panel has been on screen a while.
  while desktop_own "$app_pid"; do
    roads_tell_ended "$work/road-ends"
    sleep 0.5
  done
  app_wait
  rc="$app_status"
  [[ "$rc" =~ ^[0-9]+$ ]] || rc=1
  app_pid=""
  results
  exit "$rc"
fi

app_launch "$work" "$app"
desktop_watch_pid="$app_pid"
if ! wait_for 60 "window" app_window; then
  app_report_end
  exit 1
fi
echo "run: KIVtransfer is up on the private display $DISPLAY; the panels it passes:"
rc=0
if ! roads_follow "$out/shots" "$work/shots" "$work/road-ends" "$app_pid"; then
  rc=1
  if ! kill -0 "$app_pid" 2>/dev/null; then
    app_report_end
    exit 1
  fi
fi
desktop_watch_pid=""
if ! app_quit_from_tray "$app_pid"; then
  echo "run: KIVtransfer did not end on \"Quit\" from its tray menu" >&2
  rc=1
else
  app_wait
  [ "$app_status" = 0 ] || rc=1
  app_pid=""
fi
echo "run: screenshots in $out/shots"
results
exit "$rc"
