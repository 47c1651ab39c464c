#!/usr/bin/env bash
# scripts/build.sh DIR [cmake options...]: installs what is missing, configures and builds
# (only the target KIV_BUILD_TARGET names, when it names one). One build at a time in DIR: a
# second waits for the first to end, saying so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
bash "$root/scripts/install-deps.sh"
# One build at a time in a build folder: runs from two folders of one clone build into the same
# one, and two configures or two ninjas side by side break it. The lock goes to everything the
# build starts, so that it is held until the last of them has ended.
if ! mkdir -p -- "$dir" 2>/dev/null; then
  # A file in the way, at the build folder's place or at one it goes in, is named.
  above="$dir"
  while [ ! -e "$above" ] && [ "$above" != "$(dirname -- "$above")" ]; do above="$(dirname -- "$above")"; done
  [ ! -e "$above" ] || [ -d "$above" ] ||
    { echo "build: $above is a file, where the build keeps a folder: move it away" >&2; exit 2; }
  echo "build: cannot make the build folder $dir" >&2
  exit 2
fi
[ ! -e "$dir/.build.lock" ] || [ -f "$dir/.build.lock" ] ||
  { echo "build: $dir/.build.lock is not a file, where the build keeps its lock: move it away" >&2; exit 2; }
{ exec {build_lock}>>"$dir/.build.lock"; } 2>/dev/null || { echo "build: cannot write the lock $dir/.build.lock" >&2; exit 2; }
if ! flock -n "$build_lock"; then
  echo "build: another build is using $dir; waiting for it to end" >&2
  flock "$build_lock"
fi
# Let ccache share results between clones in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" "${generator[@]}" "$@" >/dev/null
else
  cmake -S "$root" -B "$dir" "$@" >/dev/null
fi
target=()
if [ -n "${KIV_BUILD_TARGET:-}" ]; then target=(--target "$KIV_BUILD_TARGET"); fi
cmake --build "$dir" -j"$(nproc)" "${target[@]}"
