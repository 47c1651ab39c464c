#!/usr/bin/env bash
# A newer software version and the roads of the real program: the executable under a private X
# server with a tray host and the stand-in cloud, in a private home, run and followed as the main
# command runs it (scripts/lib/roads.py over the events the program tells), twice:
# - the version check answers while a logger's road is under way (the stand-in holds the answer
#   until the road's download has been photographed): that road goes on whole to ProcessComplete,
#   and the next logger's plug-in opens the software-update panel in place of a connection, its
#   own road ending there;
# - the answer comes before the plug-in: the panel is up already, and the plug-in's road ends on it.
# Either way the program ends by itself once its scenario is over, and the run tells the panel the
# road ended on with its words.
#
#   app_software_update.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
source "$(dirname "$0")/app_test.sh"
root="$(cd "$(dirname "$0")/../.." && pwd)"

# Waits as expect_within does, and fails the test when it runs out of time.
expect() { expect_within "$@" || fail "$2"; }
version_path=/api/platform_software_version
# cloud_control OPERATION [PATH [held]]: the stand-in's control interface for the version path:
# "script" (a newer version, held or not), "unscript", "release".
cloud_control() {
  "$desktop_python" - "$KIV_CLOUD_BASE_URL" "$@" <<'PY'
import json, sys, urllib.request
base, operation, path = sys.argv[1], sys.argv[2], sys.argv[3]
newer = json.dumps({"version": "1.0.7.0", "updateLinkText": "KIVtransfer 1.0.7.0",
                    "updateLinkUrl": "http://127.0.0.1/kivtransfer"})
body = {"path": path}
if operation == "script":
    body.update({"status": 200, "body": newer, "headers": {"Content-Type": "application/json"},
                 "held": len(sys.argv) > 4, "times": 1})
elif operation == "unscript":
    operation, body["remove"] = "script", True
urllib.request.urlopen(urllib.request.Request(base + "/_control/" + operation, json.dumps(body).encode(),
                                              {"Content-Type": "application/json"}))
PY
}
cloud_count_is() { [ "$(cloud_count "$1")" = "$2" ]; }
told() { [ "$(event_count "$roads" "$@")" -gt 0 ]; }
# start_run NAME: the program as the main command runs it, in the background (app_pid); what the
# run prints in $work/NAME.out, the events and pictures in $work/NAME-roads.
start_run() {
  roads="$work/$1-roads"
  export KIV_EMULATION_ROADS="$roads"
  "$desktop_python" "$root/scripts/lib/roads.py" "$(events_file "$roads")" "$work/$1.err" "$app" \
    >"$work/$1.out" 2>&1 &
  app_pid=$!
}
run_over() { ! kill -0 "$app_pid" 2>/dev/null; }
# end_run NAME: the run has ended by itself; its exit status in rc.
end_run() {
  expect 300 "end of the run $1 once its scenario was over" run_over
  rc=0
  wait "$app_pid" || rc=$?
  app_pid=""
  echo "-- $1: exit status $rc"
  sed 's/^/   /' "$work/$1.out"
}
said() { grep -qF -- "$2" "$work/$1.out"; }
said_like() { grep -qE -- "$2" "$work/$1.out"; }
pictures() { (cd "$roads/$1" 2>/dev/null && ls ./*.png | sed 's|^\./||' | tr '\n' ' ') || true; }
whole_road="01_Ready.png 02_AttemptingToConnect.png 03_AttemptingToConnect_batteryTest.png 04_Download.png 05_Verify.png 06_Upload.png 07_SetupOptions.png 08_SettingUpRecording.png 09_ProcessComplete.png "
# The installer offered is downloaded, but no installer is started here: the panel says where it
# lies once its download is over, and the road ends with those words.
update_words='ended on SoftwareUpdatePanel, saying "Software update downloaded to / [^"]*/KIVtransfer_setup_1\.0\.7\.0\.exe / It could not be started here: please install it by hand"'

desktop_start "$work"
cloud_start "$work"
app_environment "$work"

echo "== the newer version is answered during the road of the first logger"
cloud_control script "$version_path" held
cat >"$work/during.scenario" <<SCENARIO
when $work/signed-in  plug    MK4 101 1h
ended                 unplug  101
ended                 plug    MK4 102 1h
ended                 unplug  102
SCENARIO
export KIV_EMULATION_SCENARIO="$work/during.scenario"
start_run during
# Signed in: the version is asked for once the sign-in has taken.
expect 120 "request for the version" cloud_count_is "$version_path" 1
touch "$work/signed-in"
expect 120 "picture of the first logger's download" told picture panel DownloadPanel
cloud_control release "$version_path"
end_run during
[ "$rc" = 1 ] || fail "the run ended with $rc, not 1 (the second road ends on the update panel)"
said during "the road of 101 (MK4) ended on ProcessCompletePanel" || fail "the first logger's road did not go on to its end"
[ "$(pictures 101)" = "$whole_road" ] || fail "the first logger's road is not one of each panel of its road: $(pictures 101)"
said_like during "the road of 102 \\(MK4\\) $update_words" || fail "the second logger's road did not end on the update panel"
# It sets out from the Ready panel, or from the first logger's last panel while the Ready panel
# fades in, and shows nothing of another road.
[[ "$(pictures 102)" =~ ^(01_Ready\.png\ 02|01)_SoftwareUpdate\.png\ $ ]] ||
  fail "the second logger's road is not the update panel alone: $(pictures 102)"
cloud_count_is /data/kivtransfer_device_permissions 1 || fail "a connection was made after the newer version was known"
cloud_count_is /data/datx_files 1 || fail "not one upload of the first logger's recording: $(cloud_count /data/datx_files)"
! grep -q "pulled out while its line was waited for" "$(app_log_file)" || fail "a logger was waited for after it had gone"

echo "== the newer version is known before the plug-in"
cloud_control unscript "$version_path"
cat >"$work/before.scenario" <<SCENARIO
when $work/update-shown  plug    MK4 103 1h
ended                    unplug  103
SCENARIO
export KIV_EMULATION_SCENARIO="$work/before.scenario"
start_run before
expect 120 "the update panel in view before the plug-in" told panel panel SoftwareUpdatePanel
touch "$work/update-shown"
end_run before
[ "$rc" = 1 ] || fail "the run ended with $rc, not 1 (its road ends on the update panel)"
said_like before "the road of 103 \\(MK4\\) $update_words" || fail "the plug-in's road did not end on the update panel with its words"
[ "$(pictures 103)" = "01_SoftwareUpdate.png " ] || fail "the road of 103 is not the picture of the update panel: $(pictures 103)"
echo "PASS"
