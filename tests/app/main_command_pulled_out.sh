#!/usr/bin/env bash
# The main command (scripts/run.sh) with loggers pulled out in the middle of their roads: an MK4
# pulled out while it connects, then one holding a day's recording pulled out once its download
# is photographed. Each road ends where the window takes it then (the Ready panel, an error
# panel), with the window's words and a picture of that panel, though the window hides as the
# logger goes; the scenario goes on to the next logger, a Micro, whose road runs whole. The run
# ends with 1: two roads did not come to ProcessComplete.
#
#   main_command_pulled_out.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
# shellcheck source=lib/main_command.sh
source "$(dirname "$0")/lib/main_command.sh"

cat >"$here/pulled.scenario" <<SCENARIO
5                       plug    MK4 500 2h
when $here/pull-connecting  unplug  500
ended            plug    MK4 501 24h
when $here/pull  unplug  501
ended            plug    Micro 502
ended            unplug  502
SCENARIO
start_run pulled 600 "$here/pulled.scenario"
if wait_for_file "$shots/500/02_AttemptingToConnect.png" "$run_job"; then
  touch "$here/pull-connecting"
else
  fail "the first MK4's connection was never photographed"
fi
if wait_for_file "$shots/501/04_Download.png" "$run_job"; then
  touch "$here/pull"
else
  fail "the MK4's download was never photographed"
fi
end_run pulled

[ "$rc" = 1 ] || fail "the run ended with $rc, not 1"
said pulled 'the road of 500 (MK4) ended on ReadyPanel, saying "Connect motiKIV to transfer recording..." (its logger was pulled out)' ||
  fail "the road of the logger pulled out while it connected did not end on the Ready panel with its words"
[ "$(pictures 500 | tail -1)" = 03_Ready.png ] || fail "no picture of the Ready panel the road of 500 ended on: $(pictures 500 | tr '\n' ' ')"
said pulled 'the road of 501 (MK4) ended on DeviceErrorPanel, saying "data transfer failed / please try again"' ||
  fail "the pulled-out road's end and the window's words were not told"
[ -f "$shots/501/05_DeviceError.png" ] || fail "no picture of the error panel the pulled-out road ended on: $(pictures 501 | tr '\n' ' ')"
# The window still shows the error panel when the Micro comes: its road sets out from there.
road_pictures pulled 502 "01_AttemptingToConnect 02_AttemptingToConnect_batteryTest 03_Download 04_Verify 05_Upload 06_SetupOptions 07_SettingUpRecording 08_ProcessComplete"
said pulled "the road of 502 (Micro) ended on ProcessCompletePanel" || fail "the Micro's road was not told"
after pulled

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
