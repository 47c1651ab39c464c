#!/usr/bin/env bash
# Benchmark of the application as a tray program: the time from starting KIVtransfer to its
# first panel in view (median of RUNS starts), and the CPU it uses while it waits in the tray
# with nothing plugged in (over IDLE seconds, after sign-in has settled), for the program
# itself and for it with the web engine's helper processes. Runs under a private X server with
# a tray host and the stand-in cloud, and follows the program as the main command does: by the
# events it tells (KIV_EMULATION_ROADS) and the quit step of its scenario. It prints the
# figures; what they ought to be is for the reader to judge.
#
#   bash bench/app_start_idle.sh [KIVTRANSFER-EXECUTABLE] [RUNS] [IDLE-SECONDS]
# Default: the release build (bash scripts/run.sh makes it), 5 starts, 30 s.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
usage() {
  cat <<EOF
usage: bash bench/app_start_idle.sh [KIVTRANSFER-EXECUTABLE] [RUNS] [IDLE-SECONDS]

The time from starting KIVtransfer to its first panel in view, as the program tells it (median
of RUNS starts, 5 by default), and its CPU while it waits in the tray (over IDLE-SECONDS, 30 by
default), under a private X server with a tray host and the stand-in cloud. The program is by
default the release build's, $root/build/release/transfer/KIVtransfer (bash scripts/run.sh
makes it). Each start plugs nothing in, and ends on its scenario's quit step, as from the tray.

Exit status: 0 once it has measured, 1 when it could not (the program ended early or did not
end on its quit step), 2 for bad arguments.
EOF
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) echo "app_start_idle: unknown option $1" >&2; usage >&2; exit 2 ;;
esac
refuse() { echo "app_start_idle: $*" >&2; usage >&2; exit 2; }
[ $# -le 3 ] || refuse "three arguments at most"
app="${1:-$root/build/release/transfer/KIVtransfer}"
runs="${2:-5}"
idle="${3:-30}"
# Told before anything starts: a count of 0 has no median and no idle time to divide by.
[[ "$runs" =~ ^[1-9][0-9]{0,5}$ ]] || refuse "RUNS must be a whole number from 1, not \"$runs\""
[[ "$idle" =~ ^[1-9][0-9]{0,5}$ ]] || refuse "IDLE-SECONDS must be a whole number from 1, not \"$idle\""
[ -f "$app" ] && [ -x "$app" ] || refuse "no executable program at $app"
source "$root/scripts/lib/desktop.sh"
# The program followed as the application tests follow it.
source "$root/tests/app/lib/window.sh"

work="$(mktemp -d)"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT
desktop_start "$work"
cloud_start "$work"
app_environment "$work"

# A process and everything it started, at any depth.
family() {
  local c
  echo "$1"
  for c in $(pgrep -P "$1" || true); do family "$c"; done
}
# CPU ticks (user + system) so far of the given processes.
ticks() {
  local total=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] && total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$p/stat") ))
  done
  echo "$total"
}

# Each start: a scenario of its quit step alone, and a folder of its own for its events.
starts=()
for run in $(seq "$runs"); do
  echo "when $work/quit-$run quit" >"$work/start-$run.scenario"
  began=$(date +%s%N)
  KIV_EMULATION_SCENARIO="$work/start-$run.scenario" KIV_EMULATION_ROADS="$work/events-$run" \
    "$app" >"$work/app.out" 2>"$work/app.err" &
  app_pid=$!
  # Looked for with grep: an interpreter started every look would take the processor from the
  # start it times.
  until grep -qF '"event":"panel"' "$work/events-$run/events.jsonl" 2>/dev/null; do
    kill -0 "$app_pid" 2>/dev/null || { echo "KIVtransfer ended early" >&2; cat "$work/app.err" >&2; exit 1; }
    sleep 0.01
  done
  shown=$(date +%s%N)
  starts+=($(( (shown - began) / 1000000 )))
  echo "start $run: first panel in view after ${starts[-1]} ms"
  if [ "$run" -lt "$runs" ]; then
    app_quit "$app_pid" "$work/quit-$run" || { echo "KIVtransfer did not end on its quit step" >&2; exit 1; }
    wait "$app_pid" || true
    app_pid=""
  fi
done
median=$(printf '%s\n' "${starts[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
echo "start to first panel in view: median ${median} ms of ${runs} starts"

# The last start stays up: sign-in and the version check settle, then it idles in the tray.
sleep 10
hz=$(getconf CLK_TCK)
helpers=($(family "$app_pid"))
own0=$(ticks "$app_pid"); all0=$(ticks "${helpers[@]}")
sleep "$idle"
own1=$(ticks "$app_pid"); all1=$(ticks "${helpers[@]}")
awk -v a="$own0" -v b="$own1" -v hz="$hz" -v s="$idle" \
  'BEGIN { printf "idle CPU of KIVtransfer: %.2f %% of one core over %d s\n", 100 * (b - a) / hz / s, s }'
awk -v a="$all0" -v b="$all1" -v hz="$hz" -v s="$idle" \
  'BEGIN { printf "idle CPU with the web engine helpers: %.2f %% of one core\n", 100 * (b - a) / hz / s }'
app_quit "$app_pid" "$work/quit-$runs" || { echo "KIVtransfer did not end on its quit step" >&2; exit 1; }
wait "$app_pid" || true
app_pid=""
