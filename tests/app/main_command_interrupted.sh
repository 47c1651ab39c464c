#!/usr/bin/env bash
# The main command (scripts/run.sh) stopped from its terminal, and started twice at once: a
# Ctrl-C on the road and while the stand-in cloud is told the program's version ends it with 130
# and no Python traceback; a kill -9 in that moment leaves no words behind it; a second run
# started while the first builds in the same folder is refused at once, and the first, stopped
# by a Ctrl-C while it builds, leaves nothing running. Each time nothing is left running.
#
#   main_command_interrupted.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
# shellcheck source=lib/main_command.sh
source "$(dirname "$0")/lib/main_command.sh"
python="${KIV_PYTHON3:-python3}"

# until_or_ended NAME WHAT COMMAND...: waits until COMMAND holds while the run started last goes on.
until_or_ended() {
  local name="$1" what="$2"; shift 2
  until "$@" >/dev/null 2>&1; do
    kill -0 "$run_job" 2>/dev/null || { fail "$name ended before $what"; return 1; }
    sleep 0.1
  done
}
quiet() {
  ! grep -q "Traceback\|KeyboardInterrupt\|URLError" "$here/$1.out" ||
    fail "$1: Python's words were shown: $(grep "Traceback\|Interrupt\|URLError" "$here/$1.out" | tr '\n' ';')"
}

echo "== a Ctrl-C on the road"
start_run road 600
until_or_ended road "it was on the road" picture_taken
ctrl_c
end_run road
[ "$rc" = 130 ] || fail "a Ctrl-C on the road ended the run with $rc, not 130"
quiet road
after road

# The program kept outside its build, so that the run takes the interpreter named here: one that
# says when it is handed the script that tells the stand-in cloud the program's version, and runs
# it only once the test has done what it does in that moment.
mkdir -p "$here/kept"
ln "$app" "$here/kept/KIVtransfer" 2>/dev/null || cp "$app" "$here/kept/KIVtransfer"
cat >"$here/python" <<EOF
#!/usr/bin/env bash
if [ "\${1:-}" = - ]; then
  exec "$python" -c '
import os, sys, time
open(sys.argv[1], "w").close()
for _ in range(600):
    if os.path.exists(sys.argv[2]):
        break
    time.sleep(0.05)
sys.argv = ["-"] + sys.argv[3:]
exec(compile(sys.stdin.read(), "<stdin>", "exec"))' "$here/at-version" "$here/go" "\${@:2}"
fi
exec "$python" "\$@"
EOF
chmod +x "$here/python"
run_env=(KIV_PYTHON3="$here/python")
at_version() { [ -e "$here/at-version" ]; }
saved_app="$app"
app="$here/kept/KIVtransfer"

echo "== a Ctrl-C while the stand-in cloud is told the program's version"
rm -f "$here/at-version" "$here/go"
start_run version-interrupted 600
until_or_ended version-interrupted "it told the stand-in cloud the version" at_version
ctrl_c
touch "$here/go"
end_run version-interrupted
[ "$rc" = 130 ] || fail "a Ctrl-C while the cloud started ended the run with $rc, not 130"
quiet version-interrupted
after version-interrupted

echo "== a kill -9 while the stand-in cloud is told the program's version: no words after it"
rm -f "$here/at-version" "$here/go"
start_run version-killed 600
until_or_ended version-killed "it told the stand-in cloud the version" at_version
said_before="$(cat "$here/version-killed.out")"
pkill -KILL -P "$run_job" || fail "version-killed: no run.sh to kill"
touch "$here/go"
end_run version-killed
after version-killed killed
[ "$(cat "$here/version-killed.out")" = "$said_before" ] ||
  fail "words came after the kill: $(diff <(echo "$said_before") "$here/version-killed.out" | tr '\n' ';')"
app="$saved_app"
run_env=()

echo "== two runs at once in a folder, the first building: the second is refused at once"
rm -rf "$folder/kiv-run"
run_env=(KIV_RUN_APP= KIV_BUILD_DIR="$here/build")
start_run first-building 600
first_job="$run_job"
until_or_ended first-building "it built" running_named cmake
# Within a minute however busy the machine: a run that builds takes many.
start_run second 60
end_run second
[ "$rc" = 1 ] || fail "the second run ended with $rc, not 1"
said second "another run is using $folder/kiv-run" || fail "the second run did not say that another uses the folder"
run_job="$first_job"
ctrl_c
end_run first-building
[ "$rc" = 130 ] || fail "a Ctrl-C while it built ended the run with $rc, not 130"
quiet first-building
after first-building
run_env=()

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
