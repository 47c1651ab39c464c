# shellcheck shell=bash
# Sourced by the application tests and the start-up benchmark after scripts/lib/desktop.sh: the
# window of the application as a person at the display meets it, the program followed as the
# main command follows it (its events and its quit step), its log file and what the stand-in
# cloud was asked.
#
#   app_window                  the id of the application's main window when it is visible
#   app_quit PID FILE           the quit step of the program's scenario ("when FILE quit"), which
#                               quits as the tray menu's "&Quit" does; fails when PID has not
#                               ended within 240 s of it
#   expect_within SECONDS WHAT COMMAND...  polls COMMAND until it holds; fails (saying WHAT did
#                               not happen) once SECONDS have gone, a limit only against a hung run
#   app_log_file                the program's log file
#   cloud_count PATH, cloud_saw PATH  how often the stand-in cloud was asked for PATH; whether it was
#   events_file FOLDER          the events the program tells of its roads in FOLDER (KIV_EMULATION_ROADS)
#   event_count FOLDER EVENT [FIELD VALUE]  how many such events it told, with FIELD equal to VALUE

# The main window is the application's one visible window wider than 200 pixels: the tray icon
# and its menu are windows of the application too, but small ones.
app_window() {
  local id width
  for id in $(xdotool search --onlyvisible --class KIVtransfer 2>/dev/null); do
    width="$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
    if [ -n "$width" ] && [ "$width" -gt 200 ]; then echo "$id"; return 0; fi
  done
  return 1
}

# app_quit PID FILE: the program's quit step, "when FILE quit" in its scenario, as the tray menu's
# "&Quit": FILE is made, and PID has 240 s to end (a limit only against a hung run: a loaded
# machine may hold a sanitizer build's shutdown up for many seconds); fails when it has not.
app_quit() {
  local pid="$1"
  touch "$2"
  for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}

expect_within() {
  local deadline=$(( SECONDS + $1 )) what="$2"; shift 2
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "no $what" >&2; return 1; }
    sleep 0.2
  done
}

app_log_file() { ls "$XDG_DATA_HOME/KIV Technologies Ltd/KIVcommon/logs/"KIVtransfer.g3log.*.log 2>/dev/null | head -1; }

cloud_count() {
  "$desktop_python" -c '
import json, sys, urllib.request
requests = json.load(urllib.request.urlopen(sys.argv[1] + "/_control/requests"))
print(sum(1 for r in requests if r["path"] == sys.argv[2]))' "$KIV_CLOUD_BASE_URL" "$1"
}
cloud_saw() { local n; n="$(cloud_count "$1")" && [ "$n" -gt 0 ]; }

events_file() { echo "$1/events.jsonl"; }
event_count() {
  "$desktop_python" - "$(events_file "$1")" "$2" "${3:-}" "${4:-}" <<'PY'
import json, sys
path, event, field, value = sys.argv[1:5]
try:
    lines = open(path).read().splitlines()
except FileNotFoundError:
    lines = []
found = [e for e in (json.loads(l) for l in lines if l.strip()) if e.get("event") == event]
if field:
    found = [e for e in found if str(e.get(field)).lower() == value.lower()]
print(len(found))
PY
}
