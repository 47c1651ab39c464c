#!/usr/bin/env bash
# scripts/build.sh DIR [cmake options...]: installs what is missing, configures and builds
# (only the target KIV_BUILD_TARGET names, when it names one).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
bash "$root/scripts/install-deps.sh"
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
