#!/usr/bin/env bash
# scripts/screenshots.sh [OUT-DIR]: one PNG per panel of the QML user interface, photographed
# under a private X server at the application window's size (a quarter of a 1280x800 screen's
# height, 16:9), with stand-in singletons showing each panel in a typical state.
# Uses the test build (scripts/test.sh builds it; KIV_TEST_BUILD_DIR picks another).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_TEST_BUILD_DIR:-$root/build/asan}"
out="${1:-$root/build/screenshots}"
viewer="$build/tests/kiv_panel_viewer"
mkdir -p "$out"
cmake --build "$build" --target kiv_panel_viewer >/dev/null
source "$root/scripts/lib/desktop.sh"

work="$(mktemp -d)"
viewer_pid=""
cleanup() {
  if [ -n "$viewer_pid" ]; then kill "$viewer_pid" 2>/dev/null || true; fi
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The viewer shows the panels by itself: no tray host, no cloud, no private home.
desktop_start "$work" notray
webengine_environment "$work"

for scene in $("$viewer" --list); do
  "$viewer" "$scene" >"$work/viewer.out" 2>"$work/viewer.err" &
  viewer_pid=$!
  for _ in $(seq 150); do grep -q '^ready' "$work/viewer.out" && break; sleep 0.1; done
  if ! grep -q '^ready' "$work/viewer.out"; then
    echo "screenshots: $scene did not settle" >&2
    cat "$work/viewer.err" >&2
    exit 1
  fi
  read -r _ window size <"$work/viewer.out"
  import -window "$window" "$out/$scene.png"
  kill "$viewer_pid"
  wait "$viewer_pid" 2>/dev/null || true
  viewer_pid=""
  echo "$out/$scene.png ($size)"
done
