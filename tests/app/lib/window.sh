# shellcheck shell=bash
# Sourced by the application tests and the start-up benchmark after scripts/lib/desktop.sh: the
# window and tray menu of the application as a person at the display meets them, what the
# program logged and what the stand-in cloud was asked.
#
#   app_window                  the id of the application's main window when it is visible
#   app_quit_from_tray PID      "&Quit" from the tray icon's menu; fails when PID has not
#                               ended within 30 s of it
#   expect_within SECONDS WHAT COMMAND...  polls COMMAND until it holds; fails (saying WHAT did
#                               not happen) once SECONDS have gone, a limit only against a hung run
#   app_log_file, app_logged TEXT  the program's log file; whether it holds TEXT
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

# The tray menu once it is open: the application's visible window just below the tray, taller
# than the tray icon and narrower than the main window. Prints its id, x, y, width and height.
app_tray_menu() {
  local id geometry x y w h
  for id in $(xdotool search --onlyvisible --class KIVtransfer 2>/dev/null); do
    geometry="$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    x="$(sed -n 's/^X=\([0-9]*\)$/\1/p' <<<"$geometry")"
    y="$(sed -n 's/^Y=\([0-9]*\)$/\1/p' <<<"$geometry")"
    w="$(sed -n 's/^WIDTH=\([0-9]*\)$/\1/p' <<<"$geometry")"
    h="$(sed -n 's/^HEIGHT=\([0-9]*\)$/\1/p' <<<"$geometry")"
    [ -n "$x" ] && [ -n "$y" ] && [ -n "$w" ] && [ -n "$h" ] || continue
    if [ "$y" -lt 100 ] && [ "$h" -gt 36 ] && [ "$w" -le 200 ]; then
      echo "$id $x $y $w $h"
      return 0
    fi
  done
  return 1
}

# app_quit_from_tray PID: "&Quit" from the tray icon's menu, and waits up to 30 s for PID to end;
# fails when it has not. trayer sits in the top-right corner with the icon at its right end; the
# menu holds "&Show", a separator and "&Quit", the last. A busy program opens its menu late, and a
# click made before the menu is there lands beside it, so "&Quit" is clicked once the menu is seen,
# and the whole is tried again (three times in all) while the program goes on.
app_quit_from_tray() {
  local pid="$1" x=$(( desktop_screen_w - 12 )) y=16 menu mx my mw mh
  for _ in 1 2 3; do
    if ! menu="$(app_tray_menu)"; then
      xdotool mousemove "$x" "$y" click 3
      for _ in $(seq 100); do
        menu="$(app_tray_menu)" && break
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.2
      done
    fi
    if [ -n "$menu" ]; then
      read -r _ mx my mw mh <<<"$menu"
      xdotool mousemove $(( mx + mw / 2 )) $(( my + mh - 12 )) click 1
    fi
    for _ in $(seq 150); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.2
    done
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
app_logged() { local f; f="$(app_log_file)" && [ -n "$f" ] && grep -qF -- "$1" "$f"; }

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
