#!/usr/bin/env bash
# scripts/screenshots.sh [OUT-DIR]: one PNG per panel of the QML user interface, at the
# application window's size (a quarter of a 1280x800 screen's height, 16:9), with stand-in
# singletons showing each panel in a typical state: the panel viewer saves each from its own
# rendering, under a private X server.
# Uses the test build (scripts/test.sh makes it in build/asan; KIV_TEST_BUILD_DIR names another
# build configured with the tests). The pictures go into OUT-DIR only once every panel has been
# photographed: a run that fails leaves no pictures behind and no folder it made, and touches
# nothing else in OUT-DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_TEST_BUILD_DIR:-$root/build/asan}"
out="${1:-$root/build/screenshots}"
viewer="$build/tests/kiv_panel_viewer"
if [ -e "$out" ] && [ ! -d "$out" ]; then
  echo "screenshots: $out is a file, not a folder; name a folder for the pictures (one that is not there is made)" >&2
  exit 2
fi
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

# The folders this run makes for OUT-DIR, deepest first, and the pictures it has put there.
made_folders=()
folder="$out"
while [ ! -e "$folder" ] && [ ! -L "$folder" ]; do
  made_folders+=("$folder")
  folder="$(dirname "$folder")"
done
placed=()
work=""
cleanup() {
  local rc=$? path
  trap '' INT TERM
  set +e
  desktop_stop
  [ -z "$work" ] || rm -rf "$work"
  # Half a set of pictures is no set. Only what this run made is taken away, and a folder only
  # while it is empty.
  if [ "$rc" != 0 ]; then
    for path in "${placed[@]}"; do rm -f "$path"; done
    for path in "${made_folders[@]}"; do rmdir "$path" 2>/dev/null; done
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
work="$(mktemp -d)"
mkdir "$work/shots"

# The viewer shows the panels by itself: no tray host, no cloud, no private home.
desktop_start "$work" notray
webengine_environment "$work"

scenes=($("$viewer" --list))
echo "screenshots: photographing ${#scenes[@]} panels"
sizes=()
for scene in "${scenes[@]}"; do
  # Made to end with this script; the limit only stops a viewer that hangs.
  desktop_spawn timeout 120 "$viewer" "$scene" "$work/shots/$scene.png" >"$work/viewer.out" 2>"$work/viewer.err"
  if ! wait "$spawned_pid"; then
    echo "screenshots: no picture of $scene" >&2
    cat "$work/viewer.err" >&2
    exit 1
  fi
  sizes+=("$(cat "$work/viewer.out")")
done

mkdir -p "$out"
for i in "${!scenes[@]}"; do
  placed+=("$out/${scenes[$i]}.png")
  mv -f "$work/shots/${scenes[$i]}.png" "$out/"
  echo "$out/${scenes[$i]}.png (${sizes[$i]})"
done
