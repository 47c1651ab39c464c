# Sourced by the scripts that run the application under a private X server: the server with a
# tray host, the stand-in cloud, a private home for the application, and ways to see and work
# its window and tray menu. Everything started here is ended by PID in desktop_stop.
#
#   desktop_start WORK-DIR [notray]  Xvfb (1280x800) and, unless told not to, trayer; exports DISPLAY
#   desktop_use_build BUILD-DIR the Python interpreter that BUILD-DIR was configured with, for what
#                               follows (else KIV_PYTHON3, else the first python3 on the path)
#   cloud_start WORK-DIR        the stand-in cloud; exports KIV_CLOUD_BASE_URL
#   webengine_environment WORK-DIR  what a whole program with the web engine needs on that server
#   app_environment WORK-DIR    a private HOME, XDG folders and temporary folder for the application,
#                               with the web engine's environment
#   app_window                  the id of the application's main window when it is visible
#   app_quit_from_tray          "&Quit" from the tray icon's menu
#   cloud_count PATH            how many times the stand-in cloud was asked for PATH
#   road_walk SHOT-DIR          follows a plugged-in logger's road, panel by panel, with a
#                               screenshot of each; answers "Start new recording?" with yes
#   desktop_stop                ends what the functions above started

desktop_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
desktop_pids=()
desktop_screen_w=1280
desktop_screen_h=800
# The interpreter of the stand-in cloud and of the small clients that script it. A python3 that
# the path offers may be a version manager's shim or another wrapper that takes seconds to start
# on a busy machine, so the one the build found (and resolved) when it was configured comes first.
desktop_python="${KIV_PYTHON3:-python3}"

desktop_use_build() {
  local found
  found="$(sed -n 's/^KIV_PYTHON3_EXECUTABLE:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null | head -1)"
  if [ -n "$found" ] && [ -x "$found" ]; then desktop_python="$found"; fi
}

desktop_start() {
  local work="$1"
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${desktop_screen_w}x${desktop_screen_h}x24" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.err" &
  desktop_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "desktop: Xvfb did not start" >&2; cat "$work/xvfb.err" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
  # The number comes once the server listens; a program started before it answers a client
  # would fail at once with "could not connect to display", so wait for a client to get in.
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || { echo "desktop: Xvfb on $DISPLAY answers no client" >&2; cat "$work/xvfb.err" >&2; return 1; }
  [ "${2:-}" = notray ] && return 0
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true >/dev/null 2>&1 &
  desktop_pids+=($!)
  # The tray is there once trayer has its window.
  for _ in $(seq 100); do xdotool search --class trayer >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "desktop: trayer did not start" >&2
  return 1
}

cloud_start() {
  local work="$1"
  mkdir -p "$work/uploads"
  local pid waited=0
  "$desktop_python" "$desktop_root/tools/standin_cloud/standin_cloud.py" --upload-folder "$work/uploads" \
    >"$work/cloud.out" 2>"$work/cloud.err" &
  pid=$!
  desktop_pids+=("$pid")
  # A busy machine may take long to bring the interpreter up: the stand-in is waited for as long as
  # it runs (a test's own time limit ends the wait), and reported once it ends without an address.
  while [ ! -s "$work/cloud.out" ] && kill -0 "$pid" 2>/dev/null; do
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

# trayer sits in the top-right corner with the icon at its right end; the menu opens below the
# pointer with "&Show", a separator and "&Quit".
app_quit_from_tray() {
  local x=$(( desktop_screen_w - 12 )) y=16
  xdotool mousemove "$x" "$y" click 3
  sleep 1
  xdotool mousemove $(( x - 72 )) $(( y + 39 )) click 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND every 0.2 s; says what did not happen when it
# runs out of time.
wait_for() {
  local seconds="$1" what="$2"; shift 2
  for _ in $(seq $(( seconds * 5 ))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  echo "no $what after ${seconds} s" >&2
  return 1
}

app_log_file() { ls "$XDG_DATA_HOME/KIV Technologies Ltd/KIVcommon/logs/"KIVtransfer.g3log.*.log 2>/dev/null | head -1; }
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

# The panels follow the log's milestones and the stand-in's requests; each is photographed a
# moment after its milestone, once the panel switch (100 ms) and its first frames are through.
road_walk() {
  local shots="$1"
  wait_for 60 "sign-in" cloud_saw /oauth/token || return 1
  sleep 1; app_shot "$shots" 01_Ready || return 1
  wait_for 60 "connection after the plug" app_logged "Starting connect all stage 1 thread" || return 1
  sleep 0.5; app_shot "$shots" 02_AttemptingToConnect || return 1
  wait_for 60 "battery test" app_logged "Starting battery test" || return 1
  sleep 0.5; app_shot "$shots" 03_BatteryTest || return 1
  wait_for 60 "download" app_logged "Starting download all thread" || return 1
  sleep 0.5; app_shot "$shots" 04_Download || return 1
  wait_for 60 "verification" app_logged "Validating: " || return 1
  app_shot "$shots" 05_Verify || return 1
  wait_for 60 "upload of the data file" cloud_saw /data/datx_files || return 1
  app_shot "$shots" 06_Upload || return 1
  # 500 ms from the upload to the completion step, which offers the next recording.
  sleep 2; app_shot "$shots" 07_SetupOptions || return 1
  # "Start new recording?" sits in the window's bottom-left corner.
  xdotool mousemove --window "$(app_window)" 80 164 click 1
  wait_for 60 "programming" app_logged "Starting program all thread" || return 1
  app_shot "$shots" 08_SettingUpRecording || return 1
  wait_for 60 "end of programming" app_logged "program all thread is complete" || return 1
  sleep 1; app_shot "$shots" 09_ProcessComplete || return 1
}

desktop_stop() {
  local pid
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${desktop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  desktop_pids=()
}
