#!/usr/bin/env bash
# The main command (scripts/run.sh) with and without a display, twice in one folder: first on a
# private display of its own, then on a display a person would watch (an X server with a tray
# host that this test starts), where each road's end and its answer wait until the panel has
# been seen. Both runs follow the default scenario's road to ProcessComplete with a picture of
# each panel, and the logger is pulled out only once its road has ended, whatever the run
# before left in the folder.
#
#   main_command_display.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
# shellcheck source=lib/main_command.sh
source "$(dirname "$0")/lib/main_command.sh"
# shellcheck source=../../scripts/lib/desktop.sh
source "$root/scripts/lib/desktop.sh"
trap 'desktop_stop; cleanup' EXIT

# The order of the events of the road of 101: plugged in, its road ended, pulled out.
road_order() {
  "${KIV_PYTHON3:-python3}" - "$shots/events.jsonl" <<'PY'
import json, sys
events = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
order = [e["event"] for e in events if e["event"] in ("plugged", "road_ended", "unplugged")]
print(" ".join(order))
PY
}
whole() {
  [ "$rc" = 0 ] || fail "$1 ended with $rc"
  road_pictures "$1" 101
  [ "$(road_order)" = "plugged road_ended unplugged" ] || fail "$1: the road's events came as $(road_order)"
  said "$1" 'ended on ProcessCompletePanel, saying "' || fail "$1 did not tell the road's end with the window's words"
  said "$1" 'Remove the device to complete recording setup / Please charge for 2 hours before use"' ||
    fail "$1 did not tell what the process-complete panel said"
  after "$1"
}

echo "== a first run, on a private display"
run private 600
whole private

echo "== a second run in the same folder, on a display a person watches"
mkdir -p "$here/desktop"
desktop_start "$here/desktop"
run_display="$DISPLAY"
run watched 600
whole watched

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
