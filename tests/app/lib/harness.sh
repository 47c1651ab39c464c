# shellcheck shell=bash
# The harness the script tests in tests/app share: checks that are counted rather than stopping
# the test, and the processes a test's runs left behind. Sets
#   here      the test's temporary folder, removed when the test ends;
#   mark      NAME=VALUE for the test to put into the environment of everything it starts: every
#             process that inherits it is the test's, so what still carries it after a run was
#             left running;
#   failures  0,
# and ends, at exit, whatever carries the mark before removing $here.

here="$(mktemp -d)"
mark="KIV_TEST_MARK=$(basename "$here")"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$(( failures + 1 ))
}
# The process ids carrying the mark, one a line.
left_running() {
  local file pid
  for file in $(grep -l -a -z -x -F "$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${file#/proc/}"; pid="${pid%/environ}"
    echo "$pid"
  done
}
end_left_running() {
  local pid
  for pid in $(left_running); do
    kill -CONT "$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
  done
}
cleanup() {
  end_left_running
  rm -rf "$here"
}
trap cleanup EXIT
