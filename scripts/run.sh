#!/usr/bin/env bash
# The main job: builds the program and takes emulated loggers along the device road.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KIV_BUILD_DIR:-$root/build/release}"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF
"$build/tools/kiv_device_road" "$@"
