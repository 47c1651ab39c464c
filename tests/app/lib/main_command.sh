# shellcheck shell=bash
# Sourced after harness.sh by the tests of the main command (scripts/run.sh) on a ready build:
# runs of the command in one folder, and what a run left.
#
#   start_run NAME LIMIT [ARGS...]  the command with ARGS in $folder, on the ready program $app,
#                              in the background (run_job); its output in $here/NAME.out. LIMIT
#                              only keeps a hung run from holding the test for ever. Variables
#                              named in run_env (NAME=VALUE) are set for it; DISPLAY is unset
#                              unless run_display names one.
#   end_run NAME               waits for it: its exit status in rc, its output shown
#   run NAME LIMIT [ARGS...]   both
#   run_shell, ctrl_c          the shell of the run started last; a Ctrl-C at its terminal
#   said NAME TEXT             whether run NAME printed TEXT
#   after NAME                 fails unless nothing of run NAME is still running or lying about
#                              (its work folder kiv-run/work included, however it ended)
#   pictures [SERIAL]          the pictures in kiv-run/shots (of the road of SERIAL), one a line
#   picture_taken              whether there is one yet
#   road_pictures NAME SERIAL [PICTURES]  fails unless run NAME left the nine pictures of a whole road
#                              of SERIAL (or those named, without .png)
#   wait_for_file FILE JOB     waits until FILE exists while JOB runs; fails when JOB ended first

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
folder="$here/folder"
mkdir -p "$folder" "$here/tmp"
run_env=()
run_display=""
shots="$folder/kiv-run/shots"
# The pictures of a whole road, from the plug-in on the Ready panel to ProcessComplete.
whole_road="01_Ready 02_AttemptingToConnect 03_AttemptingToConnect_batteryTest 04_Download 05_Verify 06_Upload 07_SetupOptions 08_SettingUpRecording 09_ProcessComplete"

start_run() {
  local name="$1" limit="$2"; shift 2
  (
    cd "$folder"
    if [ -n "$run_display" ]; then export DISPLAY="$run_display"; else unset DISPLAY; fi
    # As from a terminal: in a process group of its own that a Ctrl-C reaches whole, and with
    # SIGINT heard (a shell's background command starts with it ignored).
    exec env "$mark" KIV_RUN_APP="$app" TMPDIR="$here/tmp" "${run_env[@]}" timeout "$limit" \
      setsid "${KIV_PYTHON3:-python3}" -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execvp(sys.argv[1], sys.argv[1:])' bash "$root/scripts/run.sh" "$@"
  ) >"$here/$name.out" 2>&1 &
  run_job=$!
}
# The shell of run.sh of the run started last (the one child of its timeout), once it is there.
run_shell() { pgrep -P "$run_job"; }
# A Ctrl-C at the terminal of the run started last: SIGINT to its whole process group.
ctrl_c() { local shell; shell="$(run_shell)" && kill -INT -- "-$shell"; }
end_run() {
  rc=0
  # The shell's own notice of a run killed on purpose is no news.
  wait "$run_job" 2>/dev/null || rc=$?
  echo "-- $1: exit status $rc"
  sed 's/^/   /' "$here/$1.out"
}
run() { start_run "$@"; end_run "$1"; }
said() { grep -qF -- "$2" "$here/$1.out"; }

# What is left running, each with the start of its command line, for the report.
left_running_described() {
  local pid
  for pid in $(left_running); do
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-120)"
  done
}
# The first process of the run's whose program is NAME. Tests poll it, so each process is looked
# at without starting another.
running_named() {
  local pid comm
  for pid in $(left_running); do
    { read -r comm <"/proc/$pid/comm"; } 2>/dev/null || continue
    [ "$comm" = "$1" ] && { echo "$pid"; return 0; }
  done
  return 1
}
after() {
  local left="" stray
  # A process that is ending may take a moment to be gone.
  for _ in $(seq 50); do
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
  [ ! -e "$folder/kiv-run/work" ] || fail "$1: left its work folder kiv-run/work"
  [ -z "$(ls -A "$here/tmp")" ] || fail "$1: left in the temporary folder: $(ls -A "$here/tmp" | tr '\n' ' ')"
  rm -rf "${here:?}/tmp/"*
}

pictures() { (cd "$shots/${1:-}" 2>/dev/null && find . -name '*.png' | sed 's|^\./||' | sort) || true; }
# Whether the run has taken a picture yet.
picture_taken() { [ -n "$(find "$shots" -name '*.png' -print -quit 2>/dev/null)" ]; }
road_pictures() {
  local got
  got="$(pictures "$2" | sed 's/\.png$//' | tr '\n' ' ')"
  [ "$got" = "${3:-$whole_road} " ] || fail "$1: the pictures of the road of $2 are not one of each panel of its road: $got"
}

wait_for_file() {
  until [ -e "$1" ]; do
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.2
  done
}
