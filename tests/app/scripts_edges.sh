#!/usr/bin/env bash
# The scripts at their edges, where they must touch nothing but their own and leave no empty or
# stray words:
# - scripts/screenshots.sh given a file, a folder of the user's, or a new folder, on a run that
#   fails half-way and one that does not (a stand-in panel viewer and picture taker, so no build
#   is needed);
# - the desktop helpers after a tray host that gave up and was started again: only processes that
#   are still theirs are signalled; and after an X server that found its display taken: it is
#   started again;
# - bench/app_start_idle.sh asked for its help, or given numbers it cannot use, and run on a
#   stand-in desktop and program: it prints its figures and nothing that judges them;
# - with KIVTRANSFER-EXECUTABLE: the main command on a program kept outside its build, with a
#   display and without.
#
# Every check is made and reported; the test fails at the end if any did.
#
#   scripts_edges.sh [KIVTRANSFER-EXECUTABLE]
set -euo pipefail
app="${1:-}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
said() { grep -qF -- "$2" "$1"; }
show() { echo "-- $1: exit status $2"; sed 's/^/   /' "$3"; }

echo "== screenshots.sh: a file, a folder of the user's, a new folder"
# A stand-in build: "cmake --build" makes a panel viewer that shows three panels and saves a small
# file for each, or fails on the panel named in FAIL_ON.
fake="$here/fake-build"
mkdir -p "$here/fake-src" "$here/bin"
cat >"$here/fake-src/viewer" <<'EOF'
#!/usr/bin/env bash
[ "$1" = --list ] && { echo "PanelA PanelB PanelC"; exit 0; }
[ "$1" != "${FAIL_ON:-}" ] || { echo "cannot save the picture" >&2; exit 1; }
echo picture >"$2"
echo "455x256"
EOF
cat >"$here/fake-src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(fake NONE)
add_custom_target(kiv_panel_viewer
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/viewer ${CMAKE_BINARY_DIR}/tests/kiv_panel_viewer)
EOF
chmod +x "$here/fake-src/viewer"
cmake -S "$here/fake-src" -B "$fake" >/dev/null
# screenshots NAME OUT-DIR [FAIL_ON]: the command on the stand-in build; rc is its exit status.
screenshots() {
  rc=0
  env "$mark" PATH="$here/bin:$PATH" KIV_TEST_BUILD_DIR="$fake" FAIL_ON="${3:-}" \
    timeout 120 bash "$root/scripts/screenshots.sh" "$2" >"$here/$1.out" 2>&1 || rc=$?
  show "$1" "$rc" "$here/$1.out"
}
echo "a note of the user's" >"$here/notes.txt"
screenshots file "$here/notes.txt"
[ "$rc" != 0 ] || fail "screenshots.sh took a file for its folder"
[ "$(cat "$here/notes.txt" 2>/dev/null)" = "a note of the user's" ] || fail "the file given as its folder was not kept"
said "$here/file.out" "$here/notes.txt" || fail "the file given as its folder is not named"

mkdir "$here/mine"
echo keep >"$here/mine/keep.txt"
screenshots user-folder-failed "$here/mine" PanelC
[ "$rc" != 0 ] || fail "a run that failed ended with 0"
[ -f "$here/mine/keep.txt" ] || fail "the user's file in the folder given was lost"
[ "$(ls -A "$here/mine")" = keep.txt ] || fail "a failed run left in the user's folder: $(ls -A "$here/mine" | tr '\n' ' ')"

screenshots new-folder-failed "$here/new/deeper" PanelB
[ "$rc" != 0 ] || fail "a run that failed ended with 0"
[ ! -e "$here/new" ] || fail "a failed run left the folders it made: $(find "$here/new" | tr '\n' ' ')"

screenshots new-folder "$here/new/deeper"
[ "$rc" = 0 ] || fail "a whole run ended with $rc"
[ "$(ls "$here/new/deeper" 2>/dev/null | tr '\n' ' ')" = "PanelA.png PanelB.png PanelC.png " ] ||
  fail "a whole run did not leave its three pictures: $(ls -A "$here/new/deeper" 2>/dev/null | tr '\n' ' ')"
said "$here/new-folder.out" "$here/new/deeper/PanelC.png" || fail "a whole run did not name its pictures"
for _ in $(seq 25); do [ -z "$(left_running)" ] && break; sleep 0.2; done
[ -z "$(left_running)" ] || fail "screenshots.sh left running: $(left_running | tr '\n' ' ')"
end_left_running

# desktop_checked NAME: the desktop helpers' start and stop, on the stand-ins in $here/bin, with a
# limit against a start that hangs. Every signal the helpers send is checked: it must go to a
# process that is still running and still a child of the shell that started everything they
# started.
desktop_checked() {
  local desktop waited=0
  rm -f "$here/trayer.starts" "$here/tray.up" "$here/signalled"
  (
    export "${mark?}" PATH="$here/bin:$PATH"
    source "$root/scripts/lib/desktop.sh"
    shell="$BASHPID"
    kill() {
      local signal="" pid
      case "${1:-}" in -*) signal="$1" ;; esac
      for pid in "$@"; do
        case "$pid" in -*) continue ;; esac
        if [ "$signal" != -0 ] && [ "$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null)" != "$shell" ]; then
          echo "signalled $pid ${signal:--TERM}, which is no running process of this run" >>"$here/signalled"
        fi
      done
      builtin kill "$@"
    }
    desktop_start "$here" || echo "desktop_start failed" >>"$here/signalled"
    sleep 0.3
    desktop_stop
  ) >"$here/$1.out" 2>&1 &
  desktop=$!
  # Far beyond what the stand-ins take: only a start that hangs comes near it.
  while kill -0 "$desktop" 2>/dev/null && [ "$waited" -lt 600 ]; do
    sleep 0.2
    waited=$(( waited + 1 ))
  done
  if kill -0 "$desktop" 2>/dev/null; then
    echo "the desktop helpers hung" >>"$here/signalled"
    kill "$desktop"
    end_left_running
  fi
  wait "$desktop" || true
  show "$1" 0 "$here/$1.out"
  [ ! -s "$here/signalled" ] || fail "$1: $(tr '\n' ';' <"$here/signalled")"
  for _ in $(seq 25); do [ -z "$(left_running)" ] && break; sleep 0.2; done
  [ -z "$(left_running)" ] || fail "$1: the desktop helpers left running: $(left_running | tr '\n' ' ')"
  end_left_running
}

echo "== the desktop helpers: a tray host that gave up twice"
# trayer gives up at once twice, and stays the third time; xdotool sees the tray once it stays.
cat >"$here/bin/trayer" <<EOF
#!/usr/bin/env bash
echo x >>"$here/trayer.starts"
[ "\$(wc -l <"$here/trayer.starts")" -ge 3 ] || exit 1
touch "$here/tray.up"
exec sleep 60
EOF
cat >"$here/bin/xdotool" <<EOF
#!/usr/bin/env bash
[ -e "$here/tray.up" ]
EOF
chmod +x "$here/bin/trayer" "$here/bin/xdotool"
desktop_checked tray-gave-up
[ "$(wc -l <"$here/trayer.starts" 2>/dev/null || echo 0)" -eq 3 ] || fail "trayer was not started three times"

echo "== the desktop helpers: a tray host that holds the X server grabbed"
# While the first trayer runs it holds the server: no client gets past its connection, and a look
# waits for good. Those after it let go, and a look finds the tray once one is up.
cat >"$here/bin/trayer" <<EOF
#!/usr/bin/env bash
echo x >>"$here/trayer.starts"
[ "\$(wc -l <"$here/trayer.starts")" -lt 2 ] || touch "$here/tray.up"
exec sleep 60
EOF
cat >"$here/bin/xdotool" <<EOF
#!/usr/bin/env bash
[ "\$(wc -l <"$here/trayer.starts" 2>/dev/null)" != 1 ] || exec sleep 600
[ -e "$here/tray.up" ]
EOF
KIV_DESKTOP_LOOK_LIMIT=5 desktop_checked tray-held-the-server
[ "$(wc -l <"$here/trayer.starts" 2>/dev/null || echo 0)" -ge 2 ] ||
  fail "trayer was not started again once it held the server"

echo "== the desktop helpers: an X server that finds its display taken as it starts"
# Servers started side by side with -displayfd may pick the same display number: the one that
# comes second says "server already running" and ends. The stand-in does so twice, then listens.
xdesk="$here/x-desktop"
mkdir -p "$xdesk/bin"
cat >"$xdesk/bin/Xvfb" <<EOF
#!/usr/bin/env bash
echo x >>"$xdesk/xvfb.starts"
if [ "\$(wc -l <"$xdesk/xvfb.starts")" -lt 3 ]; then
  echo "_XSERVTransSocketUNIXCreateListener: ...SocketCreateListener() failed" >&2
  echo "_XSERVTransMakeAllCOTSServerListeners: server already running" >&2
  exit 1
fi
echo 99 >&3
exec sleep 60
EOF
printf '#!/bin/sh\nexit 0\n' >"$xdesk/bin/xdpyinfo"
chmod +x "$xdesk/bin/Xvfb" "$xdesk/bin/xdpyinfo"
(
  export "${mark?}" PATH="$xdesk/bin:$PATH"
  source "$root/scripts/lib/desktop.sh"
  desktop_start "$xdesk" notray && echo "display $DISPLAY"
  desktop_stop
) >"$here/x-desktop.out" 2>&1 || true
show x-server-taken 0 "$here/x-desktop.out"
said "$here/x-desktop.out" "display :99" || fail "the desktop did not come up once its X server found a free display"
[ "$(wc -l <"$xdesk/xvfb.starts" 2>/dev/null || echo 0)" -eq 3 ] || fail "the X server was not started three times"
for _ in $(seq 25); do [ -z "$(left_running)" ] && break; sleep 0.2; done
[ -z "$(left_running)" ] || fail "the desktop helpers left running: $(left_running | tr '\n' ' ')"
end_left_running

echo "== bench/app_start_idle.sh: its help, and numbers it cannot use"
bench() {
  local start="$SECONDS"
  rc=0
  env "$mark" timeout 60 bash "$root/bench/app_start_idle.sh" "$@" >"$here/bench.out" 2>&1 || rc=$?
  took=$(( SECONDS - start ))
  show "app_start_idle.sh $*" "$rc" "$here/bench.out"
}
bench --help
[ "$rc" = 0 ] || fail "--help ended with $rc"
said "$here/bench.out" "usage: bash bench/app_start_idle.sh" || fail "--help printed no usage"
[ "$took" -le 5 ] || fail "--help took $took s"
for args in "/bin/true 0" "/bin/true x" "/bin/true 2 0" "$here/no-program 1 1"; do
  # shellcheck disable=SC2086 # the words of each case
  bench $args
  [ "$rc" = 2 ] || fail "\"$args\" ended with $rc, not 2"
  said "$here/bench.out" "usage:" || fail "\"$args\": no usage"
  ! grep -q "sed:\|division\|line [0-9]*:" "$here/bench.out" || fail "\"$args\": the shell's words, not the script's"
  [ "$took" -le 5 ] || fail "\"$args\" took $took s"
done
[ -z "$(left_running)" ] || fail "the benchmark left running: $(left_running | tr '\n' ' ')"
end_left_running

echo "== bench/app_start_idle.sh on a stand-in desktop: its figures only, and whether it measured"
# The X server and tray host are stand-ins, and so is the program: it tells its first panel in
# the events folder its environment names, and ends once the file of its scenario's quit step is
# there. The stand-in cloud is the real one.
desk="$here/bench-desktop"
mkdir -p "$desk/bin"
printf '#!/bin/sh\necho 99 >&3\nexec sleep 600\n' >"$desk/bin/Xvfb"
printf '#!/bin/sh\nexit 0\n' >"$desk/bin/xdpyinfo"
printf '#!/bin/sh\nexec sleep 600\n' >"$desk/bin/trayer"
printf '#!/bin/sh\n[ "$*" = "search --class trayer" ]\n' >"$desk/bin/xdotool"
cat >"$desk/program" <<'PROGRAM'
#!/usr/bin/env bash
quit="$(sed -n 's/^when \([^ ]*\) *quit$/\1/p' "$KIV_EMULATION_SCENARIO")"
[ -n "$quit" ] || exit 4
mkdir -p "$KIV_EMULATION_ROADS"
echo '{"event":"panel","panel":"ReadyPanel","road":0,"t":0.1}' >>"$KIV_EMULATION_ROADS/events.jsonl"
until [ -e "$quit" ]; do sleep 0.05; done
echo '{"asked":true,"event":"quit","t":0.2}' >>"$KIV_EMULATION_ROADS/events.jsonl"
PROGRAM
printf '#!/bin/sh\nexit 3\n' >"$desk/ends-early"
chmod +x "$desk/bin/Xvfb" "$desk/bin/xdpyinfo" "$desk/bin/trayer" "$desk/bin/xdotool" "$desk/program" "$desk/ends-early"
figures='start [12]: first panel in view after [0-9]+ ms|start to first panel in view: median [0-9]+ ms of 2 starts'
figures+='|idle CPU of KIVtransfer: [0-9]+\.[0-9]{2} % of one core over 1 s'
figures+='|idle CPU with the web engine helpers: [0-9]+\.[0-9]{2} % of one core'
for case in "program 0" "ends-early 1"; do
  read -r program expected <<<"$case"
  rc=0
  env "$mark" PATH="$desk/bin:$PATH" timeout 240 bash "$root/bench/app_start_idle.sh" "$desk/$program" 2 1 \
    >"$here/bench.out" 2>&1 || rc=$?
  show "app_start_idle.sh on $program" "$rc" "$here/bench.out"
  [ "$rc" = "$expected" ] || fail "on $program it ended with $rc, not $expected"
  if [ "$expected" = 0 ]; then
    others="$(grep -v -E -x "$figures" "$here/bench.out" || true)"
    [ -z "$others" ] || fail "on $program it printed more than its figures: $(tr '\n' ';' <<<"$others")"
    [ "$(wc -l <"$here/bench.out")" = 5 ] || fail "on $program it printed $(wc -l <"$here/bench.out") lines, not 5 figures"
  else
    said "$here/bench.out" "KIVtransfer ended early" || fail "on $program it did not say why it could not measure"
  fi
  for _ in $(seq 25); do [ -z "$(left_running)" ] && break; sleep 0.2; done
  [ -z "$(left_running)" ] || fail "the benchmark on $program left running: $(left_running | tr '\n' ' ')"
  end_left_running
done

echo "== roads.py: a road that came to its end with a picture missing"
# A stand-in program writes the events of a whole road, the picture named in MISSING failed.
cat >"$here/road-program" <<'EOF2'
#!/usr/bin/env bash
events="$1"
{
  echo '{"event":"plugged","road":1,"family":"MK4","serial":101}'
  for panel in 01_Ready 02_Download 03_ProcessComplete; do
    if [ "$panel" = "${MISSING:-}" ]; then
      echo '{"event":"picture_failed","road":1,"file":"101/'"$panel"'.png","reason":"no image"}'
    else
      echo '{"event":"picture","road":1,"file":"101/'"$panel"'.png"}'
    fi
  done
  echo '{"event":"road_ended","road":1,"last_panel":"ProcessCompletePanel","words":"","serials":[101]}'
  echo '{"event":"scenario_over"}'
} >>"$events"
EOF2
chmod +x "$here/road-program"
for missing in "" 02_Download; do
  rm -f "$here/events.jsonl"; rc=0
  MISSING="$missing" "${KIV_PYTHON3:-python3}" "$root/scripts/lib/roads.py" "$here/events.jsonl" "$here/road.err" \
    "$here/road-program" "$here/events.jsonl" >"$here/road.out" 2>&1 || rc=$?
  show "roads.py, picture missing: ${missing:-none}" "$rc" "$here/road.out"
  if [ -z "$missing" ]; then
    [ "$rc" = 0 ] || fail "a whole road with every picture ended with $rc"
  else
    [ "$rc" = 1 ] || fail "a road with a picture missing ended with $rc"
    said "$here/road.out" "1 picture(s) could not be taken" || fail "the missing picture is not told"
  fi
done

echo "== roads.py stopped by a Ctrl-C and by its command's TERM at once: quiet, its program ended"
# A Ctrl-C reaches every process of the terminal, and run.sh sends TERM as it ends: the two
# signals come together. The stand-in program is on its road until it is stopped.
cat >"$here/held-program" <<'EOF2'
#!/usr/bin/env bash
echo '{"event":"plugged","road":1,"family":"MK4","serial":101}' >>"$1"
exec sleep 600
EOF2
chmod +x "$here/held-program"
for try in 1 2 3 4 5 6; do
  rm -f "$here/events.jsonl"
  env "$mark" "${KIV_PYTHON3:-python3}" "$root/scripts/lib/roads.py" "$here/events.jsonl" "$here/road.err" \
    "$here/held-program" "$here/events.jsonl" >"$here/stopped.out" 2>&1 &
  roads=$!
  until [ -s "$here/events.jsonl" ] || ! kill -0 "$roads" 2>/dev/null; do sleep 0.05; done
  kill -INT "$roads"; kill -TERM "$roads"
  rc=0; wait "$roads" || rc=$?
  [ "$rc" = 130 ] || [ "$rc" = 143 ] || fail "roads.py stopped ($try) ended with $rc, not 130 or 143"
  ! grep -q "Traceback\|Stopped" "$here/stopped.out" || fail "roads.py stopped ($try) said: $(tr '\n' ';' <"$here/stopped.out")"
  for _ in $(seq 25); do [ -z "$(left_running)" ] && break; sleep 0.2; done
  [ -z "$(left_running)" ] || fail "roads.py stopped ($try) left running: $(left_running | tr '\n' ' ')"
  end_left_running
done

if [ -n "$app" ]; then
  # The program kept outside its build: the build's cache with its Python is not beside it.
  mkdir -p "$here/kept"
  ln "$app" "$here/kept/KIVtransfer" 2>/dev/null || cp "$app" "$here/kept/KIVtransfer"
  mkdir -p "$here/folder" "$here/tmp"
  echo "5 plg MK4 101" >"$here/misspelt.scenario"
  # run NAME LIMIT [ARGS...]: the main command in a fresh folder on the kept program.
  run() {
    local name="$1" limit="$2" start="$SECONDS"; shift 2
    rc=0
    (cd "$here/folder" && env "$mark" KIV_RUN_APP="$here/kept/KIVtransfer" TMPDIR="$here/tmp" \
       timeout "$limit" bash "$root/scripts/run.sh" "$@") >"$here/$name.out" 2>&1 || rc=$?
    took=$(( SECONDS - start ))
    show "$name" "$rc" "$here/$name.out"
  }

  echo "== the main command on a program kept outside its build, without a display"
  (unset DISPLAY; run headless 120 "$here/misspelt.scenario"; echo "$rc" >"$here/headless.rc")
  [ "$(cat "$here/headless.rc")" != 0 ] || fail "a misspelt scenario ended with 0"
  said "$here/headless.out" "line 1: unknown step plg" || fail "the program did not run, or its words are not shown"

  echo "== the same with a display: the program ends before it has a log"
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$here/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$here/display" ] && break; sleep 0.1; done
  (export DISPLAY=":$(cat "$here/display")"; run display 120 "$here/misspelt.scenario"; echo "$rc" >"$here/display.rc")
  kill "$xvfb"; wait "$xvfb" 2>/dev/null || true
  [ "$(cat "$here/display.rc")" != 0 ] || fail "a misspelt scenario ended with 0"
  said "$here/display.out" "line 1: unknown step plg" || fail "the program did not run, or its words are not shown"
  ! grep -q "log is *$" "$here/display.out" || fail "a log is named with no path"
fi

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
