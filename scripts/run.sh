#!/usr/bin/env bash
# The main command: builds KIVtransfer and runs it against the stand-in cloud on 127.0.0.1 and
# the emulated USB bus, where scripts/one-logger.scenario (or the file given) plugs loggers in.
# The program follows its own road for each logger: it photographs each panel and tells each
# event in ./kiv-run/shots, answers for the user and quits once the scenario is over. This
# script only checks, starts, prints what the program tells and stops; everything it starts ends
# with it, however it ends. One run at a time uses ./kiv-run.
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
scripts/one-logger.scenario: one MK4 logger 5 s after start, pulled out once its road has ended,
then quit). The program photographs each panel of each road in ./kiv-run/shots/SERIAL and this
command prints the roads as they go; it ends with 0 when every road came to
ProcessCompletePanel with each of its pictures, else 1 (2 for a bad command line or scenario).
Without a display the program runs on a private one. KIV_RUN_APP=PATH runs that ready
KIVtransfer and builds nothing.

A scenario has one step a line, '#' starting a comment:
  5      plug    MK4 101 2h    5 s after start, an MK4 with serial 101 holding a 2-hour recording
  95     unplug  101           95 s after start, pulled out
  ended  unplug  101           once the road of the logger plugged in last has ended
  when /tmp/done  unplug 101   once the file /tmp/done exists
  ended  quit                  the program quits, as from its tray menu
Steps given "ended" or "when FILE" come after the timed ones, in the order written; with a
display, a road ends once its last panel has been on screen for 5 s. The program quits by
itself once no step is left, the last road has ended and no logger waits for one (a logger
plugged in during a road that the window keeps waiting has a road of its own once it is taken).
Families: Micro, MK4, MK4Plus, mK3, LapTAC, ROQ; serials 0-65535; recordings up to 336h (2h when
left out).
EOF
}
refuse() { echo "run: $*" >&2; exit 2; }
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  # The end of the options: what follows is the scenario file, whatever its name.
  --) shift ;;
  -*) echo "run: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "run: one scenario file at most" >&2; usage >&2; exit 2; }
scenario="${1:-$root/scripts/one-logger.scenario}"
[ -f "$scenario" ] && [ -r "$scenario" ] || refuse "cannot read the scenario $scenario"
scenario="$(realpath -- "$scenario")"
out="$(pwd)/kiv-run"
for folder in "$out" "$out/cloud" "$out/shots"; do
  [ ! -e "$folder" ] || [ -d "$folder" ] || refuse "$folder is a file, where the run keeps a folder: move it away"
done
[ ! -e "$out/run.lock" ] || [ -f "$out/run.lock" ] ||
  refuse "$out/run.lock is not a file, where the run keeps its lock: move it away"
if [ -n "${KIV_RUN_APP:-}" ]; then
  app="$KIV_RUN_APP"
  [ -f "$app" ] && [ -x "$app" ] || refuse "KIV_RUN_APP names no executable program file: $app"
fi

# One run at a time in a folder, from before anything is built: two runs would build into one
# build folder. Nothing this run starts holds the lock, so it goes with this shell alone. A run
# refused before it started anything takes away the ./kiv-run it made; a run that locked the
# file in the moment another took it away tries again on the file that is there.
made_out=0
[ -d "$out" ] || made_out=1
run_lock=""
leave_unstarted() {
  if [ "$made_out" = 1 ] && [ -n "$run_lock" ]; then rm -f "$out/run.lock"; rmdir "$out" 2>/dev/null || true; fi
}
trap leave_unstarted EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in 1 2 3; do
  mkdir -p "$out" 2>/dev/null || refuse "cannot make the folder $out"
  { exec {lock_fd}>>"$out/run.lock"; } 2>/dev/null || refuse "cannot write the lock $out/run.lock"
  flock -n "$lock_fd" || { echo "run: another run is using $out; wait for it to end, or run in another folder" >&2; exit 1; }
  if [ "$(stat -L -c %d:%i "/dev/fd/$lock_fd")" = "$(stat -c %d:%i "$out/run.lock" 2>/dev/null)" ]; then
    run_lock="$lock_fd"
    break
  fi
  exec {lock_fd}>&-
done
[ -n "$run_lock" ] || refuse "cannot lock $out/run.lock"

if [ -z "${KIV_RUN_APP:-}" ]; then
  build="${KIV_BUILD_DIR:-$root/build/release}"
  # The build runs in a session of its own, which a keeper ends when this shell is gone, however
  # it went: the kernel signals the keeper then. The keeper outlives a Ctrl-C or hang-up that
  # ends this shell, to end the build after it.
  setsid bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF \
    -DKIV_BUILD_BENCH=OFF {run_lock}>&- &
  builder=$!
  setpriv --pdeathsig TERM -- bash -c 'trap "" INT HUP; trap "kill -TERM -- -$1 \$! 2>/dev/null; exit 0" TERM
    sleep infinity & wait' keeper "$builder" {run_lock}>&- &
  keeper=$!
  built=0
  wait "$builder" || built=$?
  kill "$keeper" 2>/dev/null || true
  wait "$keeper" 2>/dev/null || true
  [ "$built" = 0 ] || exit "$built"
  app="$build/transfer/KIVtransfer"
else
  build="$(dirname "$(dirname "$app")")"
fi
# The program's own reading of the scenario, before anything is started.
KIV_EMULATION_SCENARIO="$scenario" KIV_EMULATION_CHECK=1 "$app" {run_lock}>&- || exit 2

source "$root/scripts/lib/desktop.sh"
desktop_use_build "$build"
desktop_closed=("$run_lock")
made_out=0

work="$out/work"
work_keeper=""
cleanup() {
  local rc=$?
  # A second Ctrl-C must not cut the cleaning short.
  trap '' INT TERM
  set +e
  desktop_stop
  rm -rf "$work"
  # Gone before this shell is, with the lock it holds: a run started next must find the folder free.
  if [ -n "$work_keeper" ]; then kill "$work_keeper" 2>/dev/null; wait "$work_keeper" 2>/dev/null; fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The work folder goes with the run however it ends. A kill -9 of this shell runs no trap: its
# keeper, which the kernel signals once this shell is gone (a parent-death signal), clears the
# folder then. The keeper holds the folder's lock until it has, so that a run started next never
# finds the folder, nor loses its own to the clearing; its sleep does not hold it.
setpriv --pdeathsig TERM -- bash -c 'trap "" INT HUP
  trap "kill \$! 2>/dev/null; wait \$! 2>/dev/null; rm -rf -- \"\$1\"; exit 0" TERM
  # This shell may have gone before the signal was set up.
  [ "$PPID" = "$2" ] || { rm -rf -- "$1"; exit 0; }
  lock="$3"
  sleep infinity {lock}>&- &
  wait' work-keeper "$work" "$$" "$run_lock" &
work_keeper=$!
# What a run killed before it could clean up left behind, and the pictures of the run before.
rm -rf "$work" "$out/shots"
mkdir -p "$work"

if [ -z "${DISPLAY:-}" ]; then
  desktop_start "$work"
else
  export KIV_EMULATION_WATCHED=1
fi
cloud_start "$work" "$out/cloud"
app_environment "$out"
export KIV_EMULATION_SCENARIO="$scenario" KIV_EMULATION_ROADS="$out/shots"
echo "run: the stand-in cloud at $KIV_CLOUD_BASE_URL; the scenario $scenario"
echo "run: KIVtransfer is starting on the display $DISPLAY; the roads it follows:"
rc=0
desktop_spawn "$desktop_python" "$root/scripts/lib/roads.py" "$out/shots/events.jsonl" "$work/app.err" "$app"
wait "$spawned_pid" || rc=$?
echo "run: pictures in $out/shots; the program's log in $XDG_DATA_HOME/KIV Technologies Ltd/KIVcommon/logs"
echo "run: what the stand-in cloud took: the recordings in $out/cloud/uploads, the log rows in $out/cloud/log-rows.json"
exit "$rc"
