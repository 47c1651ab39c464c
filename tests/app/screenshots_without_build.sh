#!/usr/bin/env bash
# scripts/screenshots.sh where the test build it needs is not there: it names the build and the
# command that makes it, and leaves no picture folder behind.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
here="$(mktemp -d)"
trap 'rm -rf "$here"' EXIT
rc=0
KIV_TEST_BUILD_DIR="$here/no-build" bash "$root/scripts/screenshots.sh" "$here/shots" >"$here/said" 2>&1 || rc=$?
cat "$here/said"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
[ "$rc" != 0 ] || fail "it ended with 0"
grep -qF "$here/no-build" "$here/said" || fail "the build it needs is not named"
grep -qF "bash scripts/test.sh" "$here/said" || fail "the command that makes the build is not named"
grep -qF "KIV_TEST_BUILD_DIR" "$here/said" || fail "the override is not named"
[ ! -e "$here/shots" ] || fail "the picture folder was left: $(ls -A "$here/shots" | wc -l) entries"
exit "$failed"
