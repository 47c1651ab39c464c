#!/usr/bin/env bash
# The application end to end, as a user meets it: the real executable under a private X server
# with a tray host and the stand-in cloud, in a private home. It signs in through the hidden web
# view, takes the logger that the scenario plugs in along the whole road (connection, battery
# test, download, verification, upload, programming) to the process-complete panel, hides when
# the logger is pulled out and waits on the Ready panel, leaves one instance running when
# started twice, quits as from its tray menu, survives a crashed run's lock and writes its log
# from the banner to the shutdown line. The program is followed as the main command follows it:
# by the events it tells and the quit step of its scenario. Its own pictures of the road go to
# SCREENSHOT-DIR. The file the stand-in cloud kept is held against the logger's recording as
# FILED-RECORDING (kiv_filed_recording) makes it from the scenario: its samples byte for byte,
# its serial and its start.
#
#   app_end_to_end.sh KIVTRANSFER-EXECUTABLE SCREENSHOT-DIR FILED-RECORDING
set -euo pipefail
app="$1"
shots="$2"
filed="$3"
source "$(dirname "$0")/app_test.sh"
rm -rf "$shots"

window_hidden() { ! app_window; }
# Waits as expect_within does, and fails the test when it runs out of time.
expect() { expect_within "$@" || fail "$2"; }
start_app() {  # start_app NAME: runs the application in the background as app_pid
  "$app" >"$work/$1.out" 2>"$work/$1.err" &
  app_pid=$!
}
quit_app() {  # quit_app FILE: the quit step the program's scenario waits for
  local rc=0
  app_quit "$app_pid" "$1" || fail "the application did not end on its quit step"
  wait "$app_pid" || rc=$?
  app_pid=""
  [ "$rc" = 0 ] || fail "the application ended with $rc after \"&Quit\""
}

echo "== no system tray: the critical message, then 1, and no log"
desktop_start "$work" notray
app_environment "$work"
start_app notray
expect 240 "the \"Systray\" message box" xdotool search --onlyvisible --name '^Systray$'
# No window manager gives focus here: the keyboard goes to the window under the pointer.
box="$(xdotool search --onlyvisible --name '^Systray$' | head -1)"
sleep 0.5
xdotool mousemove --window "$box" 20 20 key Return
rc=0; wait "$app_pid" || rc=$?; app_pid=""
[ "$rc" = 1 ] || fail "without a tray the program ended with $rc, not 1"
[ -z "$(app_log_file)" ] || fail "without a tray the program wrote a log"
desktop_stop

desktop_start "$work"
cloud_start "$work"

# One logger, plugged in once the program has settled and pulled out when the test has seen its
# road end (the test then creates the file the unplug waits for). The program stays until the
# test makes the file its quit step waits for.
cat >"$work/plug.scenario" <<SCENARIO
5                     plug    MK4 101 1h
when $work/road-done  unplug  101
when $work/quit-road  quit
SCENARIO
export KIV_EMULATION_SCENARIO="$work/plug.scenario" KIV_EMULATION_ROADS="$shots"
road_over() { [ "$(event_count "$shots" road_ended)" = 1 ]; }
plugged_in() { [ "$(event_count "$shots" plugged)" = 1 ]; }

echo "== start, sign-in and the road of the plugged logger"
# Seconds since 1970 (UTC) on either side of the plug-in, which sets the logger's clock.
plug_from="$(date +%s)"
start_app app
expect 240 "the window shows after start" app_window
expect 240 "the plug-in" plugged_in
plug_to="$(date +%s)"
expect 120 "end of the road" road_over
[ "$(event_count "$shots" road_ended last_panel ProcessCompletePanel)" = 1 ] || fail "the road did not end on ProcessCompletePanel"
pictures="$(cd "$shots/101" 2>/dev/null && ls ./*.png | tr '\n' ' ')"
[ "$pictures" = "./01_Ready.png ./02_AttemptingToConnect.png ./03_AttemptingToConnect_batteryTest.png ./04_Download.png ./05_Verify.png ./06_Upload.png ./07_SetupOptions.png ./08_SettingUpRecording.png ./09_ProcessComplete.png " ] ||
  fail "the road's pictures are not one of each panel: $pictures"
[ "$(event_count "$shots" plugged serial 101)" = 1 ] || fail "the plug-in of the logger was not told"
cloud_saw /data/datx_files || fail "the stand-in cloud took no recording"

echo "== the stand-in cloud keeps the logger's recording: its samples, its serial, its start"
kept=("$work"/uploads/*.datx)
[ "${#kept[@]}" = 1 ] && [ -f "${kept[0]}" ] || fail "the stand-in cloud kept not one recording: ${kept[*]}"
"$filed" --scenario "$work/plug.scenario" --serial 101 >"$work/logger.json" ||
  fail "no recording of logger 101 made from the scenario"
"$filed" --file "${kept[0]}" >"$work/kept.json" || fail "the program's reader cannot read the kept recording"
why="$("$desktop_python" - "$work/logger.json" "$work/kept.json" "$plug_from" "$plug_to" <<'PY'
import calendar, json, sys, time
logger, kept = (json.load(open(path)) for path in sys.argv[1:3])
plug_from, plug_to = int(sys.argv[3]), int(sys.argv[4])
wrong = ["%s %s, not the logger's %s" % (key, kept[key], logger[key])
         for key in ("serial", "sample_bytes", "sha256") if kept[key] != logger[key]]
# The clock counts whole seconds from the plug-in, which came between the two times.
start = calendar.timegm(time.strptime(kept["start"], "%Y-%m-%d %H:%M:%S"))
before = logger["start_before_plug_in_seconds"]
if not plug_from - before - 1 <= start <= plug_to - before + 1:
    wrong.append("start %s, not %d to %d s before a plug-in between %s and %s" % (
        kept["start"], before - 1, before + 1, time.strftime("%H:%M:%S", time.gmtime(plug_from)),
        time.strftime("%H:%M:%S", time.gmtime(plug_to))))
print("; ".join(wrong))
PY
)" || fail "the kept recording could not be compared"
[ -z "$why" ] || fail "the kept recording is not the logger's: $why"

echo "== unplug: the window hides and the Ready panel waits behind the tray"
touch "$work/road-done"
expect 240 "the window hides when the logger is pulled out" window_hidden
xdotool mousemove $(( desktop_screen_w - 12 )) 16 click 1
expect 240 "a click on the tray icon shows the window" app_window

echo "== a second start hands its message over and ends with 0"
rc=0; "$app" >"$work/second.out" 2>"$work/second.err" || rc=$?
[ "$rc" = 0 ] || fail "the second instance ended with $rc, not 0"
kill -0 "$app_pid" || fail "the first instance ended when the second started"

echo "== quit as from the tray, asked while the program answers nothing for 2 s: the log from banner to shutdown line"
# A busy machine can hold the program up like this: it quits once it runs again.
kill -STOP "$app_pid"
( sleep 2; kill -CONT "$app_pid" ) &
quit_app "$work/quit-road"
[ "$(event_count "$shots" quit asked true)" = 1 ] || fail "the quit step was not told"
log="$(app_log_file)"
[ -f "$log" ] || fail "no log file"
messages="$(sed -n 's/^[0-9/]* [0-9:]* [0-9]*\t[A-Z]*\t  //p' "$log")"
banner="$(grep -A2 -x -- '---------------------------------------' <<<"$messages" | head -3)"
[ "$(sed -n 2p <<<"$banner")" = "Starting KIVtransfer v1.0.6.19" ] || fail "no starting line after the rule: $banner"
[ -n "$(sed -n 3p <<<"$banner")" ] || fail "no processor line after the starting line"
grep -q '^g3log g3MyFileSink shutdown at: ' <(tail -1 "$log") || fail "the log's last line is not the shutdown line"

echo "== a lock held with nobody listening: the second start ends with 1"
unset KIV_EMULATION_SCENARIO KIV_EMULATION_ROADS
lock="$(ls "$TMPDIR"/qtsingleapp-kivtra-*-lockfile | head -1)"
[ -f "$lock" ] || fail "no lock file in the temporary folder"
# Held by this shell, as a hung first instance would hold it.
exec 9<>"$lock"
flock -n 9 || fail "the lock file is still locked"
rc=0; "$app" >"$work/undelivered.out" 2>"$work/undelivered.err" 9>&- || rc=$?
exec 9>&-
[ "$rc" = 1 ] || fail "with nobody to answer the start ended with $rc, not 1"

echo "== a crashed run's lock does not block the next start"
# A scenario of the quit step alone: the program plugs nothing in and quits when told.
echo "when $work/quit-after-crash quit" >"$work/quit.scenario"
export KIV_EMULATION_SCENARIO="$work/quit.scenario"
start_app crashed
expect 240 "the window shows before the crash" app_window
kill -9 "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
start_app after_crash
expect 240 "the window shows after a crashed run" app_window
rc=0; "$app" >"$work/third.out" 2>"$work/third.err" || rc=$?
[ "$rc" = 0 ] || fail "the start after the crash did not take the lock (another start ended with $rc)"
quit_app "$work/quit-after-crash"
echo "PASS"
