# Sourced by the application tests: the desktop and window functions, a work folder and
# the application's PID, both cleared on exit with whatever the desktop functions started, and
# fail, which ends the test showing the application's error output and log.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/desktop.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/window.sh"

work="$(mktemp -d)"
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  local log; log="$(app_log_file)"
  [ -n "$log" ] && { echo "--- log" >&2; cat "$log" >&2; }
  exit 1
}
