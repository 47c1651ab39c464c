#!/usr/bin/env bash
# The main command: builds KIVtransfer and runs it against the stand-in cloud on 127.0.0.1 and
# the emulated USB bus, where scripts/one-logger.scenario (or the file given) plugs a logger in
# a few seconds after start. The program keeps its folders, settings and log in ./kiv-run/home.
#
# With a display the program runs there until "Quit" in its tray menu. Without one it runs
# under a private X server with a tray host, follows the logger's road panel by panel, saves a
# screenshot of each in ./kiv-run/shots, and quits.
#
#   bash scripts/run.sh [SCENARIO-FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_BUILD_DIR:-$root/build/release}"
scenario="$(realpath "${1:-$root/scripts/one-logger.scenario}")"
out="$(pwd)/kiv-run"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF
app="$build/transfer/KIVtransfer"
source "$root/scripts/lib/desktop.sh"
desktop_use_build "$build"

# A picture left from an earlier run would stand for a panel this run missed.
mkdir -p "$out/shots"
rm -f "$out/shots/"*.png
work="$(mktemp -d)"
app_pid=""
cleanup() {
  # Held still for a shot when the script was interrupted: it must run again to end.
  if [ -n "$app_pid" ]; then kill -CONT "$app_pid" 2>/dev/null; kill "$app_pid" 2>/dev/null || true; fi
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT

headless=""
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  desktop_start "$work"
fi
cloud_start "$work"
app_environment "$out"
export KIV_EMULATION_SCENARIO="$scenario"
echo "run: the stand-in cloud at $KIV_CLOUD_BASE_URL; the scenario $scenario"

if [ -z "$headless" ]; then
  "$app"
  echo "run: the log is in $(app_log_file)"
  exit 0
fi

"$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
wait_for 60 "window" app_window
echo "run: KIVtransfer is up on the private display $DISPLAY; the panels it passes:"
rc=0
road_walk "$out/shots" "$app_pid" || rc=1
app_quit_from_tray
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
wait "$app_pid" 2>/dev/null || rc=1
app_pid=""
echo "run: screenshots in $out/shots; the log is $(app_log_file)"
exit "$rc"
