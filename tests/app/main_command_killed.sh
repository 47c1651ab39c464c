#!/usr/bin/env bash
# The main command (scripts/run.sh) killed with SIGKILL, which it cannot catch: while its
# services come up, on the road, once the road has ended, and while it builds. Each time nothing
# it started is left running (the build, X server, tray host, stand-in cloud, the program and its
# web engine), its X server's socket is gone, its work folder kiv-run/work is cleared and its
# folder is not locked. Then its program is killed under it, which it tells in its own words (an
# exit status, not the shell's "Killed"). A last run in the same folder goes its whole road.
#
#   main_command_killed.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
# shellcheck source=lib/main_command.sh
source "$(dirname "$0")/lib/main_command.sh"

# The socket of the run's X server, once it has named its display.
x_socket() {
  local file
  file="$(find "$folder/kiv-run" "$here/tmp" -name display -size +0 2>/dev/null | head -1)"
  [ -n "$file" ] && echo "/tmp/.X11-unix/X$(cat "$file")"
}

# Whether SOCKET is still the run's X server's (SERVER its process id, when it was seen). Once
# that server is gone another test's may come up on the same display number, with a socket of
# the same name: the lock file beside a socket names the server that holds it.
x_socket_left() {
  local socket="$1" server="$2" owner
  [ -n "$socket" ] && [ -e "$socket" ] || return 1
  owner="$(tr -dc 0-9 <"/tmp/.X${socket##*/X}-lock" 2>/dev/null)" || owner=""
  # No lock: a server that is coming up and has not written it yet (ours, gone, left its lock
  # behind with its socket, or took both away).
  [ -n "$owner" ] || return 1
  if [ -n "$server" ]; then [ "$owner" = "$server" ]; else ! kill -0 "$owner" 2>/dev/null; fi
}

# killed_when NAME WHAT COMMAND...: a run (of the scenario in kill_scenario, if any) killed with
# SIGKILL once COMMAND holds.
kill_scenario=()
killed_when() {
  local name="$1" what="$2" socket="" server=""; shift 2
  echo "== killed $what"
  start_run "$name" 600 "${kill_scenario[@]}"
  until "$@" >/dev/null 2>&1; do
    kill -0 "$run_job" 2>/dev/null || { fail "$name ended before it was $what"; end_run "$name"; return 0; }
    # Looked up again only once the server seen has gone: a server that finds its display number
    # taken ends, and the run starts another, which names a display of its own.
    if [ -z "$server" ] || ! kill -0 "$server" 2>/dev/null; then
      server="$(running_named Xvfb)" || server=""
      socket=""
    fi
    [ -n "$socket" ] || socket="$(x_socket)" || socket=""
    sleep 0.1
  done
  socket="$(x_socket)" || socket="$socket"
  server="$(running_named Xvfb)" || server="$server"
  # The shell of run.sh: the one child of the run's timeout.
  pkill -KILL -P "$run_job" || fail "$name: no run.sh to kill"
  end_run "$name"
  # Nothing it started holds the lock: it is free once the command is gone and its work folder
  # cleared (and a short command it was running, such as a sleep between two looks, has ended),
  # with what it started still on its way out.
  flock -w 10 "$folder/kiv-run/run.lock" true || fail "$name left its folder locked"
  after "$name"
  ! x_socket_left "$socket" "$server" || fail "$name left its X server's socket $socket"
}
road_ended() { said "$1" "ended on ProcessCompletePanel"; }

killed_when coming-up "while its services come up" running_named Xvfb
killed_when on-the-road "on the road" picture_taken
# Once the road has ended the run waits for a file that never comes, so that it is still there to
# be killed however soon it is looked at.
printf '5 plug MK4 101 12h\nwhen %s unplug 101\nended quit\n' "$here/never" >"$here/held.scenario"
kill_scenario=("$here/held.scenario")
killed_when road-ended "once the road has ended" road_ended road-ended
kill_scenario=()
# The command building the program (into a build folder of its own).
run_env=(KIV_RUN_APP= KIV_BUILD_DIR="$here/build")
killed_when building "while it builds" running_named cmake
run_env=()

echo "== the program killed under the command"
# Only this run's pictures say that its program is on the road.
rm -rf "$shots"
start_run program-killed 600
# The program on its road (not the same program reading the scenario before anything starts).
until picture_taken && program="$(running_named KIVtransfer)"; do
  kill -0 "$run_job" 2>/dev/null || break
  sleep 0.1
done
if [ -n "${program:-}" ]; then kill -KILL "$program"; else fail "the program never came up to be killed"; fi
end_run program-killed
[ "$rc" != 0 ] || fail "the command ended with 0 when its program was killed"
said program-killed "exit status 137" || fail "the command did not tell the program's exit status"
! grep -q "Killed\|No such process" "$here/program-killed.out" || fail "the shell's words were shown"
after program-killed

echo "== a whole run in the same folder after all that"
run whole 600
[ "$rc" = 0 ] || fail "the run after the kills ended with $rc"
road_pictures whole 101
after whole

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
