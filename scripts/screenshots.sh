#!/usr/bin/env bash
# scripts/screenshots.sh [OUT-DIR]: one PNG per panel of the QML user interface, photographed
# under a private X server at the application window's size (a quarter of a 1280x800 screen's
# height, 16:9), with stand-in singletons showing each panel in a typical state.
# Uses the test build (scripts/test.sh makes it in build/asan; KIV_TEST_BUILD_DIR names another
# build configured with the tests). A run that fails leaves no pictures behind.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_TEST_BUILD_DIR:-$root/build/asan}"
out="${1:-$root/build/screenshots}"
viewer="$build/tests/kiv_panel_viewer"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "screenshots: the pictures are taken with the test build's panel viewer, and $build holds no build." >&2
  echo "screenshots: make the test build with \"bash scripts/test.sh\" (it builds $root/build/asan and runs the" >&2
  echo "screenshots: tests), or name a build configured with the tests in KIV_TEST_BUILD_DIR." >&2
  exit 1
fi
if ! cmake --build "$build" --target kiv_panel_viewer >/dev/null; then
  echo "screenshots: cannot build the panel viewer in $build; it comes with the tests (KIV_BUILD_TESTS=ON)" >&2
  exit 1
fi
source "$root/scripts/lib/desktop.sh"

made_out=""
[ -d "$out" ] || made_out=1
work=""
viewer_pid=""
cleanup() {
  local rc=$?
  trap '' INT TERM
  set +e
  if [ -n "$viewer_pid" ]; then kill "$viewer_pid" 2>/dev/null; wait "$viewer_pid" 2>/dev/null; fi
  desktop_stop
  [ -z "$work" ] || rm -rf "$work"
  # Half a set of pictures is no set: a failed run takes away the folder it made.
  if [ "$rc" != 0 ] && [ -n "$made_out" ]; then rm -rf "$out"; fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$out"
work="$(mktemp -d)"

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
