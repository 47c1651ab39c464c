# Sourced by the scripts that run the application under a private X server: the server with a
# tray host, the stand-in cloud and a private home for the application. Everything started here
# ends with the shell that started it, however that ends (a kill -9 included), and is ended by
# desktop_stop before that.
#
#   desktop_use_build BUILD-DIR  the Python interpreter that BUILD-DIR was configured with, for
#                              what follows (else KIV_PYTHON3, else the first python3 on the path)
#   desktop_spawn COMMAND...   COMMAND in the background, made to end with this shell; sets
#                              spawned_pid. File descriptors named in desktop_closed (such as a
#                              lock this shell holds) are not handed on.
#   desktop_start WORK-DIR [notray]  Xvfb (1280x800) and, unless told not to, trayer; exports DISPLAY
#   cloud_start WORK-DIR [STATE-DIR]  the stand-in cloud; exports KIV_CLOUD_BASE_URL. With STATE-DIR
#                              it keeps there, from run to run, the clients it registered and the
#                              uploads and log rows it took; without, it forgets them at the end
#   webengine_environment WORK-DIR  what a whole program with the web engine needs on that server
#   app_environment WORK-DIR   a private HOME, XDG folders and temporary folder for the application,
#                              with the web engine's environment
#   desktop_own PID            whether PID is still the very process that was started here
#   desktop_stop               ends what the functions above started

desktop_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
desktop_pids=()
desktop_closed=()
# The start time of every process started here, by id: the id of a process that has ended may
# soon name another program, and only a process whose id and start time still agree is signalled.
declare -gA desktop_started=()
desktop_screen_w=1280
desktop_screen_h=800
desktop_python="${KIV_PYTHON3:-python3}"
# How long a look at the X server may go unanswered (KIV_DESKTOP_LOOK_LIMIT), in seconds.
desktop_look_limit="${KIV_DESKTOP_LOOK_LIMIT:-20}"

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
desktop_own() {
  [ -n "$1" ] && [ -n "${desktop_started["$1"]:-}" ] && desktop_start_time_of "$1" &&
    [ "$desktop_start_time" = "${desktop_started["$1"]}" ]
}

desktop_spawn() {
  local fd closing=()
  for fd in "${desktop_closed[@]}"; do closing+=("$fd>&-"); done
  # The parent-death signal is this shell's: it reaches COMMAND however the shell ends.
  eval 'setpriv --pdeathsig TERM -- "$@" '"${closing[*]}"' &'
  spawned_pid=$!
  desktop_pids+=("$spawned_pid")
  desktop_start_time_of "$spawned_pid" && desktop_started["$spawned_pid"]="$desktop_start_time"
  return 0
}

desktop_start() {
  local work="$1" tries looked
  # Servers started side by side may pick the same display number: the one that comes second
  # finds it taken ("server already running") and ends. It is started again, and picks another.
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    rm -f "$work/display"
    desktop_spawn Xvfb -displayfd 3 -screen 0 "${desktop_screen_w}x${desktop_screen_h}x24" -nolisten tcp \
      3>"$work/display" 2>"$work/xvfb.err"
    # The number comes once the server listens, and a client that comes before it answers fails:
    # waited for as long as the server runs.
    while ! { [ -s "$work/display" ] && xdpyinfo -display ":$(cat "$work/display")" >/dev/null 2>&1; }; do
      desktop_own "$spawned_pid" || break
      sleep 0.1
    done
    desktop_own "$spawned_pid" && break
    if [ "$tries" = 10 ] || ! grep -q "server already running" "$work/xvfb.err"; then
      echo "desktop: Xvfb did not start" >&2; cat "$work/xvfb.err" >&2; return 1
    fi
  done
  export DISPLAY=":$(cat "$work/display")"
  [ "${2:-}" = notray ] && return 0
  # The tray is there once trayer has its window; one that gave up on a server still settling is
  # started again. So is one that holds the server grabbed, as trayer has been seen to do as it
  # starts on a loaded machine: no other client then gets past its connection, the look at the
  # server included, which is given up after desktop_look_limit seconds.
  for tries in 1 2 3; do
    desktop_spawn trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
      >"$work/trayer.err" 2>&1
    for _ in $(seq 300); do
      looked=0
      timeout "$desktop_look_limit" xdotool search --class trayer >/dev/null 2>&1 || looked=$?
      [ "$looked" = 0 ] && return 0
      if [ "$looked" = 124 ]; then
        desktop_end "$spawned_pid"
        break
      fi
      desktop_own "$spawned_pid" || break
      sleep 0.1
    done
  done
  echo "desktop: trayer did not start on $DISPLAY" >&2
  cat "$work/trayer.err" >&2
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
  if ! command -v "$desktop_python" >/dev/null 2>&1; then
    echo "desktop: the stand-in cloud runs on Python 3, and there is no $desktop_python here:" \
      "install python3, or name an interpreter in KIV_PYTHON3" >&2
    return 1
  fi
  desktop_spawn "$desktop_python" "$desktop_root/tools/standin_cloud/standin_cloud.py" "${keep[@]}" \
    >"$work/cloud.out" 2>"$work/cloud.err"
  # However long a busy machine takes to bring the interpreter up, as long as it runs.
  while [ ! -s "$work/cloud.out" ] && desktop_own "$spawned_pid"; do sleep 0.1; done
  [ -s "$work/cloud.out" ] || {
    echo "desktop: the stand-in cloud ($desktop_python) ended before naming its address" >&2
    cat "$work/cloud.err" >&2
    return 1
  }
  KIV_CLOUD_BASE_URL="$(head -1 "$work/cloud.out")"
  export KIV_CLOUD_BASE_URL
  # The stand-in offers a newer version, which would open the software-update panel in place of
  # a connection; here the program is the latest. Told by a short Python that ends with this
  # shell, and that a Ctrl-C leaves to this shell: it says nothing once nobody is there to hear.
  ( trap '' INT; exec setpriv --pdeathsig TERM -- "$desktop_python" - "$KIV_CLOUD_BASE_URL" ) <<'PY'
import json, sys, urllib.request
body = json.dumps({"version": "1.0.6.19", "updateLinkText": "KIVtransfer 1.0.6.19",
                   "updateLinkUrl": "http://127.0.0.1/kivtransfer"})
script = {"path": "/api/platform_software_version", "status": 200, "body": body,
          "headers": {"Content-Type": "application/json"}}
try:
    urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/_control/script", json.dumps(script).encode(),
                                                  {"Content-Type": "application/json"}))
except OSError as error:
    print("desktop: the stand-in cloud at %s did not take the program's version: %s" % (sys.argv[1], error),
          file=sys.stderr)
    sys.exit(1)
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

# Ends PID, started here, and waits for it.
desktop_end() {
  if desktop_own "$1"; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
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
