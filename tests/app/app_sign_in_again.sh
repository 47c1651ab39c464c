#!/usr/bin/env bash
# A sign-in that the cloud refuses is tried again on the next plug-in, through the real web
# engine's hidden view: the real executable under a private X server with a tray host and the
# stand-in cloud, in a private home. The stand-in refuses the first code's exchange; the logger
# that the scenario then plugs in is turned away to the cloud-error panel and starts a new
# sign-in, whose page must reach the cloud, after which the logger's road runs to its download.
# The program is followed by the events it tells of its roads and by what the stand-in cloud was
# asked.
#
#   app_sign_in_again.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
source "$(dirname "$0")/app_test.sh"

# expect SECONDS WHAT COMMAND...: polls COMMAND until it holds, for SECONDS of wall time however
# long each poll takes; fails the test saying what did not happen.
expect() {
  local deadline=$(( SECONDS + $1 )) what="$2"; shift 2
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what"
    sleep 0.5
  done
}
cloud_count_is() { [ "$(cloud_count "$1")" = "$2" ]; }
roads="$work/roads"
told() { [ "$(event_count "$roads" "$@")" -gt 0 ]; }
# The new sign-in may end, and the version check after it take the logger up, before the
# cloud-error panel has faded in: the road then tells the panel as passed by and goes on.
turned_away() { told road_ended last_panel CloudErrorPanel || told passed_by panel CloudErrorPanel; }

desktop_start "$work"
cloud_start "$work"
"$desktop_python" - "$KIV_CLOUD_BASE_URL" <<'PY'
import json, sys, urllib.request
script = {"path": "/oauth/token", "status": 400, "body": "{}", "times": 1}
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/_control/script", json.dumps(script).encode(),
                                              {"Content-Type": "application/json"}))
PY
app_environment "$work"
# Plugged in once the stand-in has refused the first sign-in (the test then makes the file the
# plug-in waits for); the program stays until the test ends.
cat >"$work/plug.scenario" <<SCENARIO
when $work/refused plug  MK4 101 1h
when $work/never   quit
SCENARIO
export KIV_EMULATION_SCENARIO="$work/plug.scenario" KIV_EMULATION_ROADS="$roads"

echo "== the first sign-in is refused"
"$app" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!
expect 240 "refused token exchange" cloud_count_is /oauth/token 1
cloud_count_is /dialog/authorize 1 || fail "sign-in pages asked for before the plug-in: $(cloud_count /dialog/authorize)"
: >"$work/refused"

echo "== the plug-in shows it and signs in again through the view"
expect 240 "refused connection on the plug-in" turned_away
expect 240 "second request for the sign-in page" cloud_count_is /dialog/authorize 2
expect 240 "second token exchange" cloud_count_is /oauth/token 2
expect 240 "request for the user record" cloud_saw /api/user
# The verification panel follows a download that succeeded.
expect 120 "good download of the plugged logger" told panel panel VerifyPanel
echo "PASS"
