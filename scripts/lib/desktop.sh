# Sourced by the scripts that run the application under a private X server: the server with a
# tray host, the stand-in cloud, a private home for the application, and ways to see and work
# its window and tray menu. Everything started here is ended by PID in desktop_stop.
#
#   desktop_start WORK-DIR [notray]  Xvfb (1280x800) and, unless told not to, trayer; exports DISPLAY
#   desktop_use_build BUILD-DIR the Python interpreter that BUILD-DIR was configured with, for what
#                               follows (else KIV_PYTHON3, else the first python3 on the path)
#   cloud_start WORK-DIR [STATE-DIR]  the stand-in cloud; exports KIV_CLOUD_BASE_URL. With STATE-DIR
#                               it keeps there, from run to run, the clients it registered and the
#                               uploads and log rows it took; without, it forgets them at the end
#   webengine_environment WORK-DIR  what a whole program with the web engine needs on that server
#   app_environment WORK-DIR    a private HOME, XDG folders and temporary folder for the application,
#                               with the web engine's environment
#   app_window                  the id of the application's main window when it is visible
#   app_quit_from_tray PID      "&Quit" from the tray icon's menu; fails when PID has not
#                               ended within 30 s of it
#   cloud_count PATH            how many times the stand-in cloud was asked for PATH
#   road_walk SHOT-DIR APP-PID  follows a plugged-in logger's road, panel by panel, with a
#                               screenshot of each; answers "Start new recording?" with yes
#                               (scripts/lib/roads.sh follows the roads of many loggers)
#   app_launch WORK-DIR APP [shown]  the application in the background, its output in
#                               WORK-DIR/app.out and app.err (with "shown": where this shell's
#                               goes); sets app_pid (the program itself)
#   app_wait                    waits for it to end; sets app_status to its exit status
#   desktop_adopt PID           counts PID, started by the caller, among the processes it owns
#   desktop_own PID             whether PID is still the very process that was started (or adopted)
#   desktop_stop                ends what the functions above started
#
# With desktop_watch_pid set, every wait (wait_for) gives up at once when that process has ended.

desktop_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
desktop_pids=()
# The start time of every process started here, by id. The id of a process that has ended may
# soon name another program; with its start time it names the one process for good, so only a
# process whose id and start time still agree is signalled.
declare -gA desktop_started=()
desktop_screen_w=1280
desktop_screen_h=800
# The interpreter of the stand-in cloud and of the small clients that script it. A python3 that
# the path offers may be a version manager's shim or another wrapper that takes seconds to start
# on a busy machine, so the one the build found (and resolved) when it was configured comes first.
desktop_python="${KIV_PYTHON3:-python3}"

desktop_use_build() {
  local found=""
  # A program kept outside its build has no cache beside it.
  if [ -f "$1/CMakeCache.txt" ]; then
    found="$(sed -n 's/^KIV_PYTHON3_EXECUTABLE:[A-Z]*=//p' "$1/CMakeCache.txt" | head -1)" || found=""
  fi
  if [ -n "$found" ] && [ -x "$found" ]; then desktop_python="$found"; fi
}

# Sets desktop_start_time to the start time of process PID; fails when there is no such process
# or it has ended (a zombie).
desktop_start_time_of() {
  local stat fields
  desktop_start_time=""
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # The fields after the program's name, which may itself hold blanks and parentheses.
  read -r -a fields <<<"${stat##*) }"
  [ "${fields[0]}" != Z ] && [ "${fields[0]}" != X ] || return 1
  desktop_start_time="${fields[19]}"
}
desktop_adopt() {
  desktop_start_time_of "$1" && desktop_started["$1"]="$desktop_start_time"
}
desktop_own() {
  [ -n "$1" ] && [ -n "${desktop_started["$1"]:-}" ] && desktop_start_time_of "$1" &&
    [ "$desktop_start_time" = "${desktop_started["$1"]}" ]
}
# Reaps a process started here that has ended and forgets its id.
desktop_forget() {
  local pid keep=()
  wait "$1" 2>/dev/null || true
  for pid in "${desktop_pids[@]}"; do [ "$pid" = "$1" ] || keep+=("$pid"); done
  desktop_pids=("${keep[@]}")
}

desktop_start() {
  local work="$1"
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${desktop_screen_w}x${desktop_screen_h}x24" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.err" &
  desktop_pids+=($!)
  desktop_adopt $! || true
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "desktop: Xvfb did not start" >&2; cat "$work/xvfb.err" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
  # The number comes once the server listens; a program started before it answers a client
  # would fail at once with "could not connect to display", so wait for a client to get in.
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || { echo "desktop: Xvfb on $DISPLAY answers no client" >&2; cat "$work/xvfb.err" >&2; return 1; }
  [ "${2:-}" = notray ] && return 0
  # The tray is there once trayer has its window. On a busy machine that can take a while, and a
  # trayer that gave up (it may when the new server is still settling) is started again.
  local tray="" tries=0
  for _ in $(seq 300); do
    if [ -z "$tray" ] || ! desktop_own "$tray"; then
      [ -z "$tray" ] || desktop_forget "$tray"
      tray=""
      [ "$tries" -lt 3 ] || break
      tries=$(( tries + 1 ))
      trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        >"$work/trayer.err" 2>&1 &
      tray=$!
      desktop_pids+=("$tray")
      desktop_adopt "$tray" || true
    fi
    xdotool search --class trayer >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "desktop: trayer did not start on $DISPLAY" >&2
  cat "$work/trayer.err" >&2 2>/dev/null
  return 1
}

cloud_start() {
  local work="$1" keep=()
  if [ -n "${2:-}" ]; then
    keep=(--state-folder "$2")
  else
    mkdir -p "$work/uploads"
    keep=(--upload-folder "$work/uploads")
  fi
  local pid waited=0
  if ! command -v "$desktop_python" >/dev/null 2>&1; then
    echo "desktop: the stand-in cloud runs on Python 3, and there is no $desktop_python here:" \
      "install python3, or name an interpreter in KIV_PYTHON3" >&2
    return 1
  fi
  "$desktop_python" "$desktop_root/tools/standin_cloud/standin_cloud.py" "${keep[@]}" \
    >"$work/cloud.out" 2>"$work/cloud.err" &
  pid=$!
  desktop_pids+=("$pid")
  desktop_adopt "$pid" || true
  # A busy machine may take long to bring the interpreter up: the stand-in is waited for as long as
  # it runs (a test's own time limit ends the wait), and reported once it ends without an address.
  while [ ! -s "$work/cloud.out" ] && desktop_own "$pid"; do
    sleep 0.1
    waited=$(( waited + 1 ))
    if [ $(( waited % 300 )) = 0 ]; then
      echo "desktop: still waiting for the stand-in cloud ($desktop_python) to name its address" >&2
    fi
  done
  [ -s "$work/cloud.out" ] || {
    echo "desktop: the stand-in cloud ($desktop_python) ended before naming its address" >&2
    cat "$work/cloud.err" >&2
    return 1
  }
  KIV_CLOUD_BASE_URL="$(head -1 "$work/cloud.out")"
  export KIV_CLOUD_BASE_URL
  # The stand-in offers a newer version, which would open the software-update panel in place of
  # a connection; here the program is the latest.
  "$desktop_python" - "$KIV_CLOUD_BASE_URL" <<'PY'
import json, sys, urllib.request
body = json.dumps({"version": "1.0.6.19", "updateLinkText": "KIVtransfer 1.0.6.19",
                   "updateLinkUrl": "http://127.0.0.1/kivtransfer"})
script = {"path": "/api/platform_software_version", "status": 200, "body": body,
          "headers": {"Content-Type": "application/json"}}
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/_control/script", json.dumps(script).encode(),
                                              {"Content-Type": "application/json"}))
PY
}

webengine_environment() {
  local work="$1"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  # A whole program with the web engine: its libraries keep memory to the end, so leak checking
  # stays off in a sanitizer build (address errors still stop it).
  export ASAN_OPTIONS="detect_leaks=0" QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
  unset QT_QPA_PLATFORM QT_QUICK_BACKEND
}

app_environment() {
  local work="$1"
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
  export XDG_CACHE_HOME="$work/home/.cache" TMPDIR="$work/tmp"
  mkdir -p "$HOME/Documents" "$TMPDIR"
  webengine_environment "$work"
}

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

desktop_watched_ended() { [ -n "${desktop_watch_pid:-}" ] && ! kill -0 "$desktop_watch_pid" 2>/dev/null; }

# wait_for SECONDS WHAT COMMAND...: polls COMMAND every 0.2 s; says what did not happen when it
# runs out of time, or when the watched program (desktop_watch_pid) has ended.
wait_for() {
  local seconds="$1" what="$2"; shift 2
  for _ in $(seq $(( seconds * 5 ))); do
    "$@" >/dev/null 2>&1 && return 0
    if desktop_watched_ended; then
      echo "no $what: the program has ended" >&2
      return 1
    fi
    sleep 0.2
  done
  echo "no $what after ${seconds} s" >&2
  return 1
}

# road_begin names the log once (app_log_known) for its many looks into it: on a busy machine every
# process the script starts costs it time in which the road goes on.
app_log_file() {
  if [ -n "${app_log_known:-}" ]; then echo "$app_log_known"; return 0; fi
  ls "$XDG_DATA_HOME/KIV Technologies Ltd/KIVcommon/logs/"KIVtransfer.g3log.*.log 2>/dev/null | head -1
}
app_logged() { local f; f="$(app_log_file)" && [ -n "$f" ] && grep -qF -- "$1" "$f"; }
# How many times the stand-in cloud was asked for PATH.
cloud_count() {
  "$desktop_python" -c '
import json, sys, urllib.request
requests = json.load(urllib.request.urlopen(sys.argv[1] + "/_control/requests"))
print(sum(1 for r in requests if r["path"] == sys.argv[2]))' "$KIV_CLOUD_BASE_URL" "$1"
}
# Whether the stand-in cloud has had a request for PATH.
cloud_saw() { local n; n="$(cloud_count "$1")" && [ "$n" -gt 0 ]; }

# Photographs the main window as SHOT-DIR/NAME.png.
app_shot() {
  local window
  window="$(app_window)" || { echo "the window is not up for $2" >&2; return 1; }
  import -window "$window" "$1/$2.png"
  echo "  $2 ($1/$2.png)"
}

# The panels the window was told to show, from the log's "Showing panel N: NAME" lines: one
# "LINE<TAB>TIME<TAB>NAME" row each, LINE the log line's number and TIME as the log writes it.
app_panels() {
  local f
  f="$(app_log_file)" && [ -n "$f" ] || return 1
  awk -F'\t' '$3 ~ /^  Showing panel -?[0-9]+: / {
    name = $3; sub(/^  Showing panel -?[0-9]+: /, "", name); print NR "\t" $1 "\t" name }' "$f"
}
# The first panel shown after log line LINE, as app_panels gives it; fails when there is none yet.
app_panel_after() {
  local row
  row="$(app_panels | awk -F'\t' -v after="$1" '$1 > after { print; exit }')"
  [ -n "$row" ] && echo "$row"
}
# The time of the first log line after line LINE that holds TEXT; fails when there is none yet.
app_logged_after() {
  local f time
  f="$(app_log_file)" && [ -n "$f" ] || return 1
  time="$(awk -F'\t' -v after="$1" -v text="$2" 'NR > after && index($0, text) { print $1; exit }' "$f")"
  [ -n "$time" ] && echo "$time"
}
# A log time ("YYYY/MM/DD HH:MM:SS UUUUUU") in seconds since the epoch, and the time now as the
# log would write it.
log_seconds() { local day="${1:0:10}"; date -d "${day//\//-} ${1:11:8}.${1:20:6}" +%s.%N; }
log_time_now() { date +'%Y/%m/%d %H:%M:%S %6N'; }

# The time of the log's "Faded in panel N: NAME" line for the panel shown at log line LINE: the
# window says so once that panel's fade-in has ended. Fails while there is none yet, and for good
# once another panel was shown before it (a panel replaced while it fades in is never announced).
app_faded_in_after() {
  local f time
  f="$(app_log_file)" && [ -n "$f" ] || return 1
  time="$(awk -F'\t' -v after="$1" 'NR > after && $3 ~ /^  Showing panel -?[0-9]+: / { exit }
    NR > after && $3 ~ /^  Faded in panel -?[0-9]+: / { print $1; exit }' "$f")"
  [ -n "$time" ] && echo "$time"
}

# road_shot NAME PANEL [MILESTONE]: photographs PANEL, the next panel the log shows after the one
# photographed before, once the log says its fade-in has ended and, with MILESTONE, once the log
# has that line too. On a busy machine a fade can take well over its 380 ms, so no fixed wait
# will do: a picture taken during it shows two panels over each other. The window must not move
# on while it is photographed, so the application is held still (SIGSTOP) for the moment of the
# shot: the road waits, the picture cannot catch half a switch. A panel that gave way to the next
# one before it had faded in, or before it could be held, is reported as missed, and no picture
# bears its name. Whether it had is known once the next panel's line is in the log, so each shot
# is reported when the next panel shows (road_judge).
road_shot() {
  local name="$1" panel="$2" milestone="${3:-}"
  local row line time shown settled delay window stop_time noted taken=1 hidden=0
  wait_for 60 "$panel panel" app_panel_after "$road_mark" || return 1
  row="$(app_panel_after "$road_mark")"
  IFS=$'\t' read -r line time shown <<<"$row"
  road_judge
  if [ "$shown" != "$panel" ]; then
    echo "the window showed $shown where $panel was due" >&2
    return 1
  fi
  road_mark="$line"
  for _ in $(seq 300); do
    noted="$(app_faded_in_after "$line")" && break
    if row="$(app_panel_after "$line")"; then
      road_miss "$name" "$(cut -f3 <<<"$row")"
      return 0
    fi
    desktop_watched_ended && { echo "no end of the $panel fade-in: the program has ended" >&2; return 1; }
    sleep 0.2
  done
  [ -n "$noted" ] || { echo "no end of the $panel fade-in after 60 s" >&2; return 1; }
  # The last frame of the fade reaches the screen a moment after the line.
  settled="$(awk -v t="$(log_seconds "$noted")" 'BEGIN { printf "%.6f", t + 0.2 }')"
  if [ -n "$milestone" ]; then
    # Status 2, and no picture, when the road goes on without it (an mK3 has no battery test).
    wait_for 60 "\"$milestone\"" road_milestone_or_next "$line" "$milestone" || return 1
    noted="$(app_logged_after "$line" "$milestone")" || return 2
    settled="$(awk -v a="$settled" -v t="$(log_seconds "$noted")" 'BEGIN { t += 0.5; printf "%.6f", (t > a ? t : a) }')"
  fi
  delay="$(awk -v until="$settled" -v now="$(date +%s.%N)" 'BEGIN { d = until - now; print (d > 0 ? d : 0) }')"
  sleep "$delay"
  while :; do
    if row="$(app_panel_after "$line")"; then
      road_miss "$name" "$(cut -f3 <<<"$row")"
      return 0
    fi
    if ! kill -STOP "$road_app_pid" 2>/dev/null; then
      echo "the program ended before $name was photographed" >&2
      return 1
    fi
    stop_time="$(log_time_now)"
    if window="$(app_window)"; then
      import -window "$window" "$road_shots/$name.png" || taken=0
      kill -CONT "$road_app_pid" 2>/dev/null
      break
    fi
    kill -CONT "$road_app_pid" 2>/dev/null
    desktop_watched_ended && { echo "the program ended before $name was photographed" >&2; return 1; }
    # The window hides for a moment when a logger comes or goes; it is let show itself again.
    hidden=$(( hidden + 1 ))
    [ "$hidden" -lt 150 ] || { echo "the window was not up for $name" >&2; return 1; }
    sleep 0.2
  done
  [ "$taken" = 1 ] || { echo "the window could not be photographed for $name" >&2; return 1; }
  road_pending+=("$name"$'\t'"$line"$'\t'"$stop_time")
}

road_milestone_or_next() { app_logged_after "$1" "$2" || app_panel_after "$1"; }

# Reports a picture as taken once road_judge has found it good; a script may put it elsewhere.
road_list() { echo "  $1 ($road_shots/$1.png)"; }

road_miss() {
  rm -f "$road_shots/$1.png"
  echo "  $1: missed, the window had gone on to $2"
  road_missed+=("$1")
}

# road_judge [final]: reports the shots taken whose panel has given way to the next one since, or
# with "final" every shot taken: a picture taken after its panel's successor was logged is no
# picture of it. A switch made just before a hold is logged once the application runs again, so
# the final judgement waits a moment for it.
road_judge() {
  local entry name line stop_time row next_time next_name keep=()
  [ "${1:-}" = final ] && [ "${#road_pending[@]}" != 0 ] && sleep 0.5
  for entry in "${road_pending[@]}"; do
    IFS=$'\t' read -r name line stop_time <<<"$entry"
    if row="$(app_panel_after "$line")"; then
      IFS=$'\t' read -r _ next_time next_name <<<"$row"
      if [[ "$next_time" < "$stop_time" ]]; then road_miss "$name" "$next_name"; continue; fi
    elif [ "${1:-}" != final ]; then
      keep+=("$entry")
      continue
    fi
    road_list "$name"
  done
  road_pending=("${keep[@]}")
}

road_shown() { app_panels | awk -F'\t' -v name="$1" '$3 == name { found = 1 } END { exit !found }'; }

# Waits for the sign-in and the Ready panel after it, names the log once for the looks into it
# that follow (app_log_known, cleared by the caller at the end), and sets road_mark to just
# before the Ready panel's line. Once shown, not the latest: on a busy machine a logger plugged
# in during the sign-in may have taken the window on by the time this looks.
road_begin() {
  wait_for 60 "sign-in" cloud_saw /oauth/token || return 1
  wait_for 60 "Ready panel after the sign-in" road_shown ReadyPanel || return 1
  app_log_known="$(app_log_file)"
  road_mark=$(( $(app_panels | awk -F'\t' '$3 == "ReadyPanel" { line = $1 } END { print line }') - 1 ))
}

# The panels of the road, each photographed as road_shot says; the battery test runs on the
# attempting-to-connect panel.
road_walk() {
  local rc=0
  road_walk_panels "$@" || rc=1
  app_log_known=""
  return "$rc"
}
road_walk_panels() {
  road_shots="$1" road_app_pid="$2" road_missed=() road_pending=()
  road_begin || return 1
  road_shot 01_Ready ReadyPanel || return 1
  road_shot 02_AttemptingToConnect AttemptingToConnectPanel || return 1
  road_mark=$(( road_mark - 1 ))
  road_shot 03_AttemptingToConnect_batteryTest AttemptingToConnectPanel "Starting battery test" || return 1
  road_shot 04_Download DownloadPanel || return 1
  road_shot 05_Verify VerifyPanel || return 1
  road_shot 06_Upload UploadPanel || return 1
  road_shot 07_SetupOptions SetupOptionsPanel || return 1
  # "Start new recording?" sits in the window's bottom-left corner.
  xdotool mousemove --window "$(app_window)" 80 164 click 1
  road_shot 08_SettingUpRecording SettingUpRecordingPanel || return 1
  road_shot 09_ProcessComplete ProcessCompletePanel || return 1
  road_judge final
  if [ "${#road_missed[@]}" != 0 ]; then
    echo "  missed (the road passed them before they could be photographed): ${road_missed[*]}"
  fi
}

# The application as a grandchild, under a shell that takes its exit status: a program that was
# killed is then told of by the script that started it, not by this shell's "Killed" notice.
app_launch() {
  local work="$1" app="$2" shown="${3:-}"
  rm -f "$work/app.pid" "$work/app.status"
  (
    if [ -n "$shown" ]; then
      "$app" 2>&3 &
    else
      "$app" >"$work/app.out" 2>"$work/app.err" &
    fi
    echo "$!" >"$work/app.pid"
    status=0
    wait "$!" || status=$?
    echo "$status" >"$work/app.status"
  ) 3>&2 2>/dev/null &
  app_waiter=$!
  app_status_file="$work/app.status"
  while [ ! -s "$work/app.pid" ] && kill -0 "$app_waiter" 2>/dev/null; do sleep 0.01; done
  app_pid="$(cat "$work/app.pid" 2>/dev/null)" || app_pid=""
  [ -z "$app_pid" ] || desktop_adopt "$app_pid" || true
}
app_wait() {
  wait "$app_waiter" 2>/dev/null || true
  app_status="$(cat "$app_status_file" 2>/dev/null)" || app_status="unknown"
}

desktop_stop() {
  local pid own=()
  for pid in "${desktop_pids[@]}"; do
    if desktop_own "$pid"; then
      kill "$pid" 2>/dev/null || true
      own+=("$pid")
    fi
  done
  for pid in "${own[@]}"; do wait "$pid" 2>/dev/null || true; done
  desktop_pids=()
  desktop_started=()
}
