#!/usr/bin/env bash
# A logger plugged in during another's road that the window keeps waiting, in the real program
# run and followed as the main command runs it (scripts/lib/roads.py over the events the program
# tells), under a private X server with a tray host and the stand-in cloud. The window keeps a
# newcomer waiting while the road is under way once a newer software version is known: the
# stand-in answers the version check with one, held until the first logger's upload has begun,
# and holds the upload until the newcomer has been plugged in and told as waiting. The first
# logger's road goes on whole to ProcessComplete; the first logger is then pulled out and the
# window takes the newcomer, whose road is a road of its own, in a folder of pictures named after
# it, ending on the update panel. The scenario's last step waits for that road, and the run ends
# by itself with 1 (the newcomer's road does not come to ProcessComplete).
#
#   app_logger_waits.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
source "$(dirname "$0")/app_test.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"

# Waits as expect_within does, and fails the test when it runs out of time.
expect() { expect_within "$@" || fail "$2"; }
version_path=/api/platform_software_version
upload_path=/data/datx_files
# cloud_hold PATH BODY: the next answer of PATH is BODY (JSON), held until released.
cloud_hold() {
  "$desktop_python" - "$KIV_CLOUD_BASE_URL" script "$1" "$2" <<'PY'
import json, sys, urllib.request
base, operation, path = sys.argv[1:4]
body = {"path": path}
if operation == "script":
    body.update({"status": 200, "body": sys.argv[4], "headers": {"Content-Type": "application/json"},
                 "held": True, "times": 1})
urllib.request.urlopen(urllib.request.Request(base + "/_control/" + operation, json.dumps(body).encode(),
                                              {"Content-Type": "application/json"}))
PY
}
cloud_release() {
  "$desktop_python" - "$KIV_CLOUD_BASE_URL" "$1" <<'PY'
import json, sys, urllib.request
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/_control/release", json.dumps({"path": sys.argv[2]}).encode(),
                                              {"Content-Type": "application/json"}))
PY
}
cloud_count_is() { [ "$(cloud_count "$1")" = "$2" ]; }
told() { [ "$(event_count "$roads" "$@")" -gt 0 ]; }
logged() { grep -qF -- "$1" "$(app_log_file)"; }
said() { grep -qF -- "$1" "$work/run.out"; }
pictures() { (cd "$roads/$1" 2>/dev/null && ls ./*.png | sed 's|^\./||' | tr '\n' ' ') || true; }
run_over() { ! kill -0 "$app_pid" 2>/dev/null; }

desktop_start "$work"
cloud_start "$work"
app_environment "$work"
cloud_hold "$version_path" '{"version": "1.0.7.0", "updateLinkText": "KIVtransfer 1.0.7.0",
  "updateLinkUrl": "http://127.0.0.1/kivtransfer"}'
cloud_hold "$upload_path" '{"ok": 1, "files": ["upload.datx"]}'

roads="$work/roads"
cat >"$work/waits.scenario" <<SCENARIO
when $work/signed-in     plug    MK4 500 1h
when $work/plug-second   plug    MK4 501 1h
when $work/pull-first    unplug  500
ended                    unplug  501
SCENARIO
export KIV_EMULATION_SCENARIO="$work/waits.scenario" KIV_EMULATION_ROADS="$roads"
"$desktop_python" "$root/scripts/lib/roads.py" "$(events_file "$roads")" "$work/run.err" "$app" >"$work/run.out" 2>&1 &
app_pid=$!

# Signed in: the version is asked for once the sign-in has taken.
expect 120 "request for the version" cloud_count_is "$version_path" 1
touch "$work/signed-in"
expect 120 "request of the first logger's upload" cloud_count_is "$upload_path" 1
cloud_release "$version_path"
expect 240 "the version answer taken during the road" logged "Version check answered during a road"
touch "$work/plug-second"
expect 240 "the newcomer told as waiting for the first road" told waits serial 501
cloud_release "$upload_path"
expect 120 "end of the first logger's road" told road_ended road 1
touch "$work/pull-first"
expect 300 "end of the run once its scenario was over" run_over
rc=0
wait "$app_pid" || rc=$?
app_pid=""
echo "-- exit status $rc"
sed 's/^/   /' "$work/run.out"

[ "$rc" = 1 ] || fail "the run ended with $rc, not 1 (the newcomer's road ends on the update panel)"
said "run: logger 501 (MK4) plugged in during the road of 500" || fail "the newcomer's plug-in was not told"
said "run: logger 501 waits for the road of 500 to end and its logger to be pulled out" ||
  fail "the newcomer was not told as waiting"
said "run: the road of 500 (MK4) ended on ProcessCompletePanel" || fail "the first road did not end alone on ProcessComplete"
whole_road="01_Ready.png 02_AttemptingToConnect.png 03_AttemptingToConnect_batteryTest.png 04_Download.png 05_Verify.png 06_Upload.png 07_SetupOptions.png 08_SettingUpRecording.png 09_ProcessComplete.png "
[ "$(pictures 500)" = "$whole_road" ] || fail "the first road is not one of each panel of its road: $(pictures 500)"
said "run: the window takes logger 501 (MK4), which waited; its road:" || fail "the taking of the newcomer was not told"
# No installer is started here: the panel says where the one downloaded lies.
grep -qE 'run: the road of 501 \(MK4\) ended on SoftwareUpdatePanel, saying "Software update downloaded to / [^"]*/KIVtransfer_setup_1\.0\.7\.0\.exe / It could not be started here: please install it by hand"' "$work/run.out" ||
  fail "the newcomer's road did not end on the update panel with its words"
[ "$(pictures 501)" = "01_SoftwareUpdate.png " ] || fail "the newcomer's road is not the update panel alone: $(pictures 501)"
said "run: 1 of 2 road(s) did not come to ProcessCompletePanel" || fail "the run did not say why it ended with 1"
# The newcomer's road ended before the scenario's last step pulled it out, and the program quit
# after that.
"$desktop_python" - "$(events_file "$roads")" <<'PY' || fail "the events are not in the order of the two roads"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
order = [(e["event"], e.get("road"), e.get("serial")) for e in events
         if e["event"] in ("waits", "road_ended", "unplugged", "taken", "scenario_over", "quit")]
expected = [("waits", 1, 501), ("road_ended", 1, None), ("unplugged", 0, 500), ("taken", 2, 501),
            ("road_ended", 2, None), ("unplugged", 0, 501), ("scenario_over", None, None), ("quit", None, None)]
if order != expected:
    print("events %s, not %s" % (order, expected), file=sys.stderr)
    sys.exit(1)
PY
cloud_count_is /data/kivtransfer_device_permissions 1 || fail "a connection was made for the newcomer behind the update panel"
echo "PASS"
