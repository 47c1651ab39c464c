#!/usr/bin/env bash
# The main command (scripts/run.sh) given what it cannot run: each case is told at once in plain
# words with exit status 2 (1 for a folder another run is using), before anything is started or
# made but for a build into a folder it cannot use: no X server, tray host, stand-in cloud or
# program is left running, and no ./kiv-run is made where there was none.
#
#   main_command_inputs.sh KIVTRANSFER-EXECUTABLE
set -euo pipefail
app="$1"
# shellcheck source=lib/harness.sh
source "$(dirname "$0")/lib/harness.sh"
# shellcheck source=lib/main_command.sh
source "$(dirname "$0")/lib/main_command.sh"
# Whatever the command would start, it starts in well under this; a case that starts nothing
# is told long before.
limit=120

# refused NAME STATUS WORDS [ARGS...]: the command with ARGS ends with STATUS, says WORDS and
# leaves nothing made or running. A file the case put into the folder itself is named in
# own_file, and taken away before the folder is looked at.
refused() {
  local name="$1" status="$2" words="$3"; shift 3
  run "$name" "$limit" "$@"
  [ "$rc" = "$status" ] || fail "$name ended with $rc, not $status"
  said "$name" "$words" || fail "$name did not say \"$words\""
  ! grep -q "Traceback\|line [0-9]*: .*: \(Is a directory\|No such file\|Permission denied\)" "$here/$name.out" ||
    fail "$name: the words are the shell's or Python's, not the command's"
  if [ -e "$folder/kiv-run" ] && [ -z "${keep_folder:-}" ]; then
    fail "$name made kiv-run"
    rm -rf "$folder/kiv-run"
  fi
  [ -z "${own_file:-}" ] || rm -f -- "$own_file"
  after "$name"
}
scenario() { printf '%b' "$2" >"$here/$1.scenario"; echo "$here/$1.scenario"; }

echo "== --help: the usage, at once"
run help "$limit" --help
[ "$rc" = 0 ] || fail "--help ended with $rc"
said help "usage: bash scripts/run.sh [SCENARIO-FILE]" || fail "--help printed no usage"
after help

echo "== scenarios that cannot be run"
refused missing 2 "$here/missing.scenario" "$here/missing.scenario"
refused misspelt 2 "line 1: unknown step plg" "$(scenario misspelt '5 plg MK4 101\n')"
refused when-without-file 2 "line 2: when needs a file before plug" "$(scenario when '5 plug MK4 1\nwhen  plug MK4 1\n')"
refused too-long 2 "line 1: a recording lasts at most 336h, not 337h" "$(scenario too-long '5 plug MK4 101 337h\n')"
refused empty 2 "plugs no logger in" "$(scenario empty '# nothing\n')"
refused unplug-only 2 "plugs no logger in" "$(scenario unplug-only '5 unplug 101\n10 quit\n')"
refused two-files 2 "one scenario file at most" "$(scenario a '5 plug MK4 1\n')" "$(scenario b '5 plug MK4 2\n')"
refused unknown-option 2 "unknown option -x" -x "$(scenario a '5 plug MK4 1\n')"
# The mark does not show in an editor: the words must name it.
refused byte-order-mark 2 "line 1: begins with a byte-order mark; save the file without it" \
  "$(scenario byte-order-mark '\xef\xbb\xbf5 plug MK4 101\n')"
# The second would not be plugged in, and the run would end well without its road.
refused serial-in-already 2 "line 2: a logger with serial 101 is plugged in already, by line 1" \
  "$(scenario serial-in-already '5 plug MK4 101\n6 plug Micro 101\n')"

echo "== -- ends the options"
refused dashes-then-file 2 "cannot read the scenario $here/missing.scenario" -- "$here/missing.scenario"
refused dashes-then-dash-file 2 "cannot read the scenario -missing.scenario" -- -missing.scenario
# One that is there is read as any other.
printf '5 plg MK4 101\n' >"$folder/-misspelt.scenario"
own_file="$folder/-misspelt.scenario" refused dashes-then-dash-file-there 2 "line 1: unknown step plg" -- -misspelt.scenario
refused dashes-then-two-files 2 "one scenario file at most" -- "$(scenario a '5 plug MK4 1\n')" "$(scenario b '5 plug MK4 2\n')"
# Alone, before the default scenario: the next check is the program's.
mkdir -p "$here/not-a-program"
app="$here/not-a-program" refused dashes-alone 2 "KIV_RUN_APP names no executable program file" --

echo "== a program that is not one"
mkdir -p "$here/not-a-program"
app="$here/not-a-program" refused app-is-a-folder 2 "KIV_RUN_APP names no executable program file: $here/not-a-program"

echo "== a build folder, or its lock, that is not one: the build names it and what to do"
# The command builds, into the folder KIV_BUILD_DIR names.
echo "a note of the user's" >"$here/build-a-file"
mkdir -p "$here/lock-a-folder/.build.lock/inside"
for case in "build-a-file:build-a-file:$here/build-a-file is a file, where the build keeps a folder" \
  "build-under-a-file:build-a-file/release:$here/build-a-file is a file, where the build keeps a folder" \
  "build-lock-a-folder:lock-a-folder:$here/lock-a-folder/.build.lock is not a file, where the build keeps its lock"; do
  IFS=: read -r name build words <<<"$case"
  run_env=(KIV_RUN_APP= KIV_BUILD_DIR="$here/$build")
  refused "$name" 2 "$words"
  said "$name" "move it away" || fail "$name did not say what to do"
done
run_env=()
[ "$(cat "$here/build-a-file")" = "a note of the user's" ] || fail "the file in the build folder's place was not kept"
[ -d "$here/lock-a-folder/.build.lock/inside" ] || fail "the folder in the build lock's place was not kept"

echo "== ./kiv-run or its cloud folder a file"
printf 'a note of the user\x27s\n' >"$folder/kiv-run"
keep_folder=1 refused kiv-run-a-file 2 "$folder/kiv-run is a file"
[ "$(cat "$folder/kiv-run")" = "a note of the user's" ] || fail "the file in kiv-run's place was not kept"
rm -f "$folder/kiv-run"
mkdir -p "$folder/kiv-run"
echo "clients" >"$folder/kiv-run/cloud"
keep_folder=1 refused cloud-a-file 2 "$folder/kiv-run/cloud is a file"
[ "$(cat "$folder/kiv-run/cloud")" = clients ] || fail "the file in the cloud folder's place was not kept"
rm -rf "$folder/kiv-run"

echo "== the run's lock a folder"
mkdir -p "$folder/kiv-run/run.lock/inside"
keep_folder=1 refused lock-a-folder 2 "$folder/kiv-run/run.lock is not a file"
[ -d "$folder/kiv-run/run.lock/inside" ] || fail "the folder in the lock's place was not kept"
rm -rf "$folder/kiv-run"

echo "== a folder another run is using"
mkdir -p "$folder/kiv-run"
exec 9>>"$folder/kiv-run/run.lock"
flock -n 9
keep_folder=1 refused busy 1 "another run is using $folder/kiv-run"
exec 9>&-
rm -rf "$folder/kiv-run"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
