# Sourced by the scripts that run the application under a private X server: the server with a
# tray host, the stand-in cloud, a private home for the application, and ways to see and work
# its window and tray menu. Everything started here is ended by PID in desktop_stop.
#
#   desktop_start WORK-DIR      Xvfb (1280x800) and trayer; exports DISPLAY
#   cloud_start WORK-DIR        the stand-in cloud; exports KIV_CLOUD_BASE_URL
#   app_environment WORK-DIR    a private HOME, XDG folders and temporary folder for the application
#   app_window                  the id of the application's main window when it is visible
#   app_quit_from_tray          "&Quit" from the tray icon's menu
#   desktop_stop                ends what the functions above started

desktop_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
desktop_pids=()
desktop_screen_w=1280
desktop_screen_h=800

desktop_start() {
  local work="$1"
  Xvfb -displayfd 3 -screen 0 "${desktop_screen_w}x${desktop_screen_h}x24" -nolisten tcp 3>"$work/display" 2>/dev/null &
  desktop_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "desktop: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(cat "$work/display")"
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true >/dev/null 2>&1 &
  desktop_pids+=($!)
  # The tray is there once trayer has its window.
  for _ in $(seq 100); do xdotool search --class trayer >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "desktop: trayer did not start" >&2
  return 1
}

cloud_start() {
  local work="$1"
  python3 "$desktop_root/tools/standin_cloud/standin_cloud.py" --upload-folder "$work/uploads" \
    >"$work/cloud.out" 2>"$work/cloud.err" &
  desktop_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/cloud.out" ] && break; sleep 0.1; done
  [ -s "$work/cloud.out" ] || { echo "desktop: the stand-in cloud did not start" >&2; cat "$work/cloud.err" >&2; return 1; }
  KIV_CLOUD_BASE_URL="$(head -1 "$work/cloud.out")"
  export KIV_CLOUD_BASE_URL
  # The stand-in offers a newer version, which would open the software-update panel in place of
  # a connection; here the program is the latest.
  python3 - "$KIV_CLOUD_BASE_URL" <<'PY'
import json, sys, urllib.request
body = json.dumps({"version": "1.0.6.19", "updateLinkText": "KIVtransfer 1.0.6.19",
                   "updateLinkUrl": "http://127.0.0.1/kivtransfer"})
script = {"path": "/api/platform_software_version", "status": 200, "body": body,
          "headers": {"Content-Type": "application/json"}}
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/_control/script", json.dumps(script).encode(),
                                              {"Content-Type": "application/json"}))
PY
}

app_environment() {
  local work="$1"
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
  mkdir -p "$HOME/Documents" "$TMPDIR" "$work/uploads"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  # A whole program with the web engine: its libraries keep memory to the end, so leak checking
  # stays off in a sanitizer build (address errors still stop it).
  export ASAN_OPTIONS="detect_leaks=0" QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
  unset QT_QPA_PLATFORM QT_QUICK_BACKEND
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

desktop_stop() {
  local pid
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${desktop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  desktop_pids=()
}
